// velbo7t-check.exe --wait under Wine: no port appears in the test prefix, so the wait on the
// registry's SERIALCOMM map ends at its time-out with exit 1, having said both what it waited for
// and that nothing came.
#include <gtest/gtest.h>

#include <chrono>

#include "CheckProgram.h"

namespace {

using wintest::RunCheckProgram;

TEST(NoPeer_CheckProgram, WaitWithNoNewPortEndsAtItsTimeOut) {
  const auto run = RunCheckProgram({"--wait", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "velbo7t-check: waiting 1 second for a serial port to appear\n"
            "velbo7t-check: no serial port appeared within 1 second\n");
  EXPECT_EQ(run.out, "");
  EXPECT_GE(run.elapsed, std::chrono::seconds(1));
}

}  // namespace
