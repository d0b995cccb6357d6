// Ports behind a device server, in one run: a check through Debian's ser2net on 127.0.0.1 against
// the same check directly on the register's pseudo-terminal, and a scan of 32 rfc2217:// ports
// (three registers, the other 29 lines silent, all behind one ser2net) against one check on a
// silent local line. The program fails when the first ratio is above 1.2 or the second above 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PtyLine.h"
#include "RegisterSetups.h"
#include "RemoteCheck.h"
#include "Scan.h"
#include "Ser2Net.h"
#include "check/LinkCheck.h"
#include "sim/VirtualRegister.h"

namespace {

constexpr double kMaxThroughRatio = 1.2;
constexpr double kMaxScanRatio = 1.5;
constexpr std::size_t kPorts = 32;

// A register that answers at `baud` only: at 9600 the check's first attempt identifies it; at
// 57600 that attempt waits out its time-out first; at 0 it never answers and both attempts do.
sim::RegisterConfig RegisterAt(std::int64_t baud) {
  return RegisterOf({3, 2}, 302, Bytes("00000001"), {static_cast<unsigned>(baud)});
}

LinkCheckOutcome::Kind Answered(std::int64_t baud) {
  return baud != 0 ? LinkCheckOutcome::Identified : LinkCheckOutcome::LinkFailed;
}

void Expect(benchmark::State& state, const LinkCheckOutcome& outcome, LinkCheckOutcome::Kind kind) {
  if (outcome.kind != kind) state.SkipWithError("an unexpected outcome");
}

void CheckOnThePty(benchmark::State& state) {
  sim::VirtualRegister machine(RegisterAt(state.range(0)));
  for (auto _ : state)
    Expect(state, RunLinkCheck(machine.SlavePath(), nullptr), Answered(state.range(0)));
}

void CheckThroughSer2Net(benchmark::State& state) {
  sim::VirtualRegister machine(RegisterAt(state.range(0)));
  Ser2Net server(machine.SlavePath());
  for (auto _ : state)
    Expect(state, RunRemoteCheck(server.Url(), nullptr, {}, nullptr), Answered(state.range(0)));
}

// A silent line: a pseudo-terminal whose master side is held open and never answers.
void OneCheckOnASilentLine(benchmark::State& state) {
  PtyLine line;
  for (auto _ : state) Expect(state, RunLinkCheck(line.Path(), nullptr), LinkCheckOutcome::LinkFailed);
}

void ScanOf32RemotePorts(benchmark::State& state) {
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::unique_ptr<PtyLine>> silent;
  std::vector<std::string> devices;
  const std::map<std::size_t, sim::RegisterConfig> placed = {
      {3, RegisterOf({3, 2}, 302, Bytes("00000003"), {9600})},
      {16, RegisterAt(57600)},
      {30, RegisterOf({3, 2}, 302, Bytes("00000030"), {9600})}};
  for (std::size_t i = 0; i < kPorts; ++i) {
    const auto it = placed.find(i);
    if (it != placed.end()) {
      registers.push_back(std::make_unique<sim::VirtualRegister>(it->second));
      devices.push_back(registers.back()->SlavePath());
    } else {
      silent.push_back(std::make_unique<PtyLine>());
      devices.push_back(silent.back()->Path());
    }
  }
  Ser2Net server(devices);
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < kPorts; ++i) ports.push_back(server.Url(i));
  for (auto _ : state) {
    const std::vector<ScanRow> rows = ScanPorts(ports, ScanSettings{});
    int found = 0;
    for (const ScanRow& row : rows) found += row.outcome.kind == LinkCheckOutcome::Identified;
    if (found != 3) state.SkipWithError("the scan did not find the three registers");
  }
}

BENCHMARK(CheckOnThePty)->Arg(9600)->Arg(57600)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckThroughSer2Net)->Arg(9600)->Arg(57600)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneCheckOnASilentLine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanOf32RemotePorts)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean wall time of each benchmark besides showing it as usual.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred) {
        const benchmark::BenchmarkName& name = run.run_name;
        times[name.function_name + (name.args.empty() ? "" : "/" + name.args)] =
            run.GetAdjustedRealTime();
      }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const struct {
    const char* measured;
    const char* against;
    const char* what;
    double limit;
  } ratios[] = {
      {"CheckThroughSer2Net/9600", "CheckOnThePty/9600",
       "a check through ser2net / the same on the pty (identified at 9600)", kMaxThroughRatio},
      {"CheckThroughSer2Net/57600", "CheckOnThePty/57600",
       "a check through ser2net / the same on the pty (identified at 57600)", kMaxThroughRatio},
      {"CheckThroughSer2Net/0", "CheckOnThePty/0",
       "a check through ser2net / the same on the pty (a silent register)", kMaxThroughRatio},
      {"ScanOf32RemotePorts", "OneCheckOnASilentLine",
       "a scan of 32 rfc2217:// ports / one silent local check", kMaxScanRatio},
  };
  bool within = true;
  for (const auto& r : ratios) {
    const auto measured = recorder.times.find(r.measured);
    const auto against = recorder.times.find(r.against);
    if (measured == recorder.times.end() || against == recorder.times.end()) {
      std::fprintf(stderr, "%s or %s failed or was not run\n", r.measured, r.against);
      return 1;
    }
    const double ratio = measured->second / against->second;
    std::printf("%s = %.2f (at most %.1f)\n", r.what, ratio, r.limit);
    within = within && ratio <= r.limit;
  }
  return within ? 0 : 1;
}
