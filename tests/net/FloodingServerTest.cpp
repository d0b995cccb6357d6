// velbo7t-check against a device server that floods it while the line set-up's answers are awaited:
// line data, or a storm of NOPs under --trace. The program's peak memory is measured (its largest
// resident set) and stays within a fixed allowance over a check that got no flood, however much
// was sent: what the check cannot use is counted and let go, not kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EnvVar.h"
#include "HexText.h"
#include "ScriptedServer.h"
#include "TelnetText.h"

namespace {

// The peak a flood may add: the line's buffer and the trace kept are far below it, a flood kept
// whole far above it. The amounts sent are what the client takes in the one second it waits for
// the answers, on a slow machine too (the Debug build takes data at some 60 MB/s).
constexpr long kAllowanceKb = 1024;

struct Flood {
  std::vector<std::uint8_t> unit;  // sent over and over
  std::size_t bytes = 0;           // in all
};

struct FloodRun {
  ProgramRun run;
  bool tookAll = false;  // the client went on to its next request: it had read the whole flood
};

// The four bytes of the speed the client asked for in its set-up, as hex.
std::string AskedBaud(const std::vector<std::uint8_t>& setUp) {
  const std::vector<std::uint8_t> request = Wire("FF FA 2C 01");
  const auto at = std::search(setUp.begin(), setUp.end(), request.begin(), request.end());
  if (setUp.end() - at < 8) return "00 00 00 00";
  return Hex(std::vector<std::uint8_t>(at + 4, at + 8));
}

FloodRun CheckFlooded(const Flood& flood, bool trace) {
  FloodRun result;
  // Made before the client comes: it has one second for the whole flood.
  std::vector<std::uint8_t> chunk(flood.unit.empty() ? 0 : 1u << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = flood.unit[i % flood.unit.size()];
  ScriptedServer server([&](const ScriptedPeer& peer) {
    peer.Send(kAgreeingOpening);
    const std::vector<std::uint8_t> setUp = peer.ReceiveUntil(kLineSetUpEnd);
    for (std::size_t left = flood.bytes; left > 0; left -= std::min(left, chunk.size()))
      peer.Send(
          std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + std::min(left, chunk.size())));
    peer.Send(LineAnswers(AskedBaud(setUp)));
    const std::vector<std::uint8_t> purge = Wire("FF FA 2C 0C");
    const std::vector<std::uint8_t> next = peer.ReceiveUntil("FF FA 2C 0C");
    result.tookAll =
        std::search(next.begin(), next.end(), purge.begin(), purge.end()) != next.end();
  });
  std::vector<std::string> argv = {VELBO_CHECK_PROGRAM};
  if (trace) argv.push_back("--trace");
  argv.push_back("rfc2217://127.0.0.1:" + std::to_string(server.Port()));
  ProgramSetup setup;
  setup.timeout = std::chrono::seconds(30);
  const ScopedEnv asan("ASAN_OPTIONS", AsanOptionsWithoutQuarantine());
  result.run = RunProgram(argv, setup);
  return result;
}

TEST(FloodingServer, LineDataWhileTheSetUpIsAwaitedIsNotKept) {
  const FloodRun calm = CheckFlooded({}, false);
  ASSERT_TRUE(calm.tookAll) << calm.run.err;
  for (const std::size_t kib : {1024, 16384}) {
    const FloodRun flooded = CheckFlooded({{0x55}, kib << 10}, false);
    ASSERT_TRUE(flooded.tookAll) << kib << " KiB: " << flooded.run.err;
    EXPECT_LT(flooded.run.peakKb, calm.run.peakKb + kAllowanceKb)
        << kib << " KiB sent; " << calm.run.peakKb << " KiB without";
  }
}

TEST(FloodingServer, ANopStormUnderTraceIsSummedUp) {
  const FloodRun calm = CheckFlooded({}, true);
  ASSERT_TRUE(calm.tookAll) << calm.run.err;
  for (const std::size_t nops : {10000, 100000}) {
    const FloodRun flooded = CheckFlooded({Wire("FF F1"), 2 * nops}, true);
    ASSERT_TRUE(flooded.tookAll) << nops << " NOPs: " << flooded.run.err.substr(0, 2000);
    EXPECT_LT(flooded.run.peakKb, calm.run.peakKb + kAllowanceKb)
        << nops << " NOPs sent; " << calm.run.peakKb << " KiB without";
    // The first NOP told, the rest counted in one line.
    const std::string err = flooded.run.err;
    const std::size_t first = err.find("] telnet: received NOP\n");
    ASSERT_NE(first, std::string::npos) << err.substr(0, 2000);
    EXPECT_EQ(err.find("] telnet: received NOP\n", first + 1), std::string::npos);
    EXPECT_NE(err.find("] ... " + std::to_string(nops - 1) + " more of the same\n"),
              std::string::npos)
        << err.substr(0, 2000);
  }
}

}  // namespace
