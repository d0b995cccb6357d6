// The wall time of a 256-port scan (registers on three ports, one of them answering only at
// 57600, the other 253 lines silent), and of one check on a silent line to set it against: the
// scan runs every port at once, so it should take little longer than its slowest port.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CheckPort.h"
#include "ReasonText.h"
#include "JsonOutput.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "ScanLines.h"
#include "check/LinkCheck.h"
#include "sim/VirtualRegister.h"

namespace {

constexpr std::size_t kPorts = 256;

// A silent line: a pseudo-terminal whose master side is held open and never answers.
void OneCheckOnASilentLine(benchmark::State& state) {
  PtyLine line;
  for (auto _ : state) {
    const LinkCheckOutcome outcome = RunLinkCheck(line.Path(), nullptr);
    if (outcome.kind != LinkCheckOutcome::LinkFailed) state.SkipWithError("not a link failure");
  }
}

// The same check with its diagnosis carried to every output (the reasons, the JSON, the scan's
// words): what the line saw is all it uses, so it takes no longer.
void OneCheckOnASilentLineDiagnosed(benchmark::State& state) {
  PtyLine line;
  for (auto _ : state) {
    ScanRow row;
    row.outcome = RunLinkCheck(line.Path(), nullptr);
    const std::size_t size =
        ReasonLines(row).size() + OutcomeJson(row).size() + DiagnosisShort(row.outcome).size();
    benchmark::DoNotOptimize(size);
    if (row.outcome.diagnosis.code != DiagnosisCode::Silent) state.SkipWithError("not silent");
  }
}

void ScanOf256Ports(benchmark::State& state) {
  const ScanLines lines(kPorts, {{3, RegisterOf({3, 2}, 302, Bytes("00000003"), {9600})},
                                 {128, RegisterOf({3, 2}, 302, Bytes("00000128"), {57600})},
                                 {250, RegisterOf({3, 2}, 302, Bytes("00000250"), {9600})}});
  ScanEachIteration(state, lines.Paths(), lines.Registers());
}

// Every port silent and four times as many: what a scan does for each port must not grow with
// their number (one port's share of the whole is what the scan adds to one check).
void ScanOf1024Ports(benchmark::State& state) {
  const ScanLines lines(4 * kPorts, {});
  ScanEachIteration(state, lines.Paths(), 0);
}

BENCHMARK(OneCheckOnASilentLine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneCheckOnASilentLineDiagnosed)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ScanOf256Ports)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanOf1024Ports)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
