// Ports behind a device server: a check through Debian's ser2net on 127.0.0.1 and the same check
// directly on the register's pseudo-terminal, for a register identified at 9600, one identified at
// 57600 only and a silent one; and a scan of 32 rfc2217:// ports (three registers, the other 29
// lines silent, all behind one ser2net), to set against one check on a silent local line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RegisterSetups.h"
#include "PortArgument.h"
#include "ScanLines.h"
#include "Ser2Net.h"
#include "check/LinkCheck.h"
#include "sim/VirtualRegister.h"

namespace {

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
    Expect(state, RunLinkCheck(DeviceServerPort(server.Url()), nullptr), Answered(state.range(0)));
}

void ScanOf32RemotePorts(benchmark::State& state) {
  const ScanLines lines(kPorts, {{3, RegisterOf({3, 2}, 302, Bytes("00000003"), {9600})},
                                 {16, RegisterAt(57600)},
                                 {30, RegisterOf({3, 2}, 302, Bytes("00000030"), {9600})}});
  Ser2Net server(lines.Paths());
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < kPorts; ++i) ports.push_back(server.Url(i));
  ScanEachIteration(state, ports, lines.Registers());
}

// 1,024 silent lines, every eighth behind the device server and the rest local: the scan's cost
// for each port, whichever kind, must not grow with their number.
void ScanOf1024MixedPorts(benchmark::State& state) {
  constexpr std::size_t kAll = 1024, kEvery = 8;
  const ScanLines lines(kAll, {});
  std::vector<std::string> remote;
  for (std::size_t i = 0; i < kAll; i += kEvery) remote.push_back(lines.Paths()[i]);
  Ser2Net server(remote);
  std::vector<std::string> ports = lines.Paths();
  for (std::size_t i = 0; i < kAll; i += kEvery) ports[i] = server.Url(i / kEvery);
  ScanEachIteration(state, ports, 0);
}

// Each register kind, ten times.
void EachRegister(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(9600)->Arg(57600)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark->UseRealTime();
}

BENCHMARK(CheckOnThePty)->Apply(EachRegister);
BENCHMARK(CheckThroughSer2Net)->Apply(EachRegister);
BENCHMARK(ScanOf32RemotePorts)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanOf1024MixedPorts)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
