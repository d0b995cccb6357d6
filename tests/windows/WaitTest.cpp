// --wait under Wine: the watch on the registry's SERIALCOMM map in this process, which sleeps until
// the map changes and wakes when a driver writes a port into it; and velbo7t-check.exe --wait,
// which, no port appearing in the test prefix, ends at its time-out with exit 1, having said both
// what it waited for and that nothing came.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "CheckProgram.h"
#include "PortWatch.h"

namespace {

using namespace std::chrono_literals;
using wintest::RunCheckProgram;

constexpr const char* kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* kDevice = "\\Device\\VelboWait0";

TEST(NoPeer_PortWatch, SleepsUntilTheMapChangesAndWakesWhenItDoes) {
  const std::unique_ptr<PortWatch> watch = OpenPortWatch();
  // Nothing changes: the wait lasts to its end, not to the next listing of a polling one.
  auto start = WaitClock::now();
  watch->Wait(start + 3 * kPortPollInterval);
  EXPECT_GE(WaitClock::now() - start, 3 * kPortPollInterval);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const char port[] = "COM77";
  EXPECT_EQ(
      RegSetValueExA(key, kDevice, 0, REG_SZ, reinterpret_cast<const BYTE*>(port), sizeof port),
      ERROR_SUCCESS);
  start = WaitClock::now();
  watch->Wait(start + 30s);
  const auto woken = WaitClock::now() - start;
  RegDeleteValueA(key, kDevice);
  RegCloseKey(key);
  EXPECT_LT(woken, 10s);
}

TEST(NoPeer_CheckProgram, WaitWithNoNewPortEndsAtItsTimeOut) {
  const auto run = RunCheckProgram({"--wait", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "velbo7t-check: waiting 1 second for a serial port to appear\n"
            "velbo7t-check: no serial port appeared within 1 second\n");
  EXPECT_EQ(run.out, "");
  EXPECT_GE(run.elapsed, 1s);
}

}  // namespace
