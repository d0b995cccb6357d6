// The wall time of a 256-port scan (registers on three ports, one of them answering only at
// 57600, the other 253 lines silent), and of one check on a silent line to set it against: the
// scan runs every port at once, so it should take little longer than its slowest port.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PtyLine.h"
#include "RegisterSetups.h"
#include "Scan.h"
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

void ScanOf256Ports(benchmark::State& state) {
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::unique_ptr<PtyLine>> silent;  // nobody answers
  std::vector<std::string> ports;
  const std::map<std::size_t, sim::RegisterConfig> placed = {
      {3, RegisterOf({3, 2}, 302, Bytes("00000003"), {9600})},
      {128, RegisterOf({3, 2}, 302, Bytes("00000128"), {57600})},
      {250, RegisterOf({3, 2}, 302, Bytes("00000250"), {9600})}};
  for (std::size_t i = 0; i < kPorts; ++i) {
    const auto it = placed.find(i);
    if (it != placed.end()) {
      registers.push_back(std::make_unique<sim::VirtualRegister>(it->second));
      ports.push_back(registers.back()->SlavePath());
    } else {
      silent.push_back(std::make_unique<PtyLine>());
      ports.push_back(silent.back()->Path());
    }
  }
  for (auto _ : state) {
    const std::vector<ScanRow> rows = ScanPorts(ports, ScanSettings{});
    int found = 0;
    for (const ScanRow& row : rows) found += row.outcome.kind == LinkCheckOutcome::Identified;
    if (found != 3) state.SkipWithError("the scan did not find the three registers");
  }
}

BENCHMARK(OneCheckOnASilentLine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanOf256Ports)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
