// Reads that run out of time on a line where nothing answers: the time-outs SetupPort sets end
// them, and the error tells how many bytes came and how long the read took.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestPort.h"

namespace {

const std::string kPrefix = "CMiniCom::Read need read ";

struct ReadCase {
  std::uint32_t count;
  unsigned limitMs;  // 100 + 50 x count
};

class SilentLine_Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SilentLine_Read, GivesUpAfterTheTotalTimeout) {
  const ReadCase c = GetParam();
  wintest::RegisterLine line;
  line.device.SetupPort(9600);

  std::vector<std::uint8_t> buffer(c.count, 0xA5);
  const DWORD start = GetTickCount();
  try {
    line.com.Read(buffer.data(), c.count);
    FAIL() << "a read on a silent line returned";
  } catch (const EMiniCom& e) {
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    const std::string head = kPrefix + std::to_string(c.count) + ", has read 0, time read ";
    ASSERT_EQ(e.Msg.substr(0, head.size()), head) << e.Msg;
    const std::string ms = e.Msg.substr(head.size());
    ASSERT_FALSE(ms.empty());
    ASSERT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << e.Msg;
    const unsigned long reported = std::strtoul(ms.c_str(), nullptr, 10);
    // Bounds for Wine's timers on a busy machine, narrow enough to tell the total time-out
    // from one with another constant or multiplier.
    EXPECT_GE(reported, c.limitMs * 3 / 4) << e.Msg;
    EXPECT_LE(reported, c.limitMs + 150) << e.Msg;
    EXPECT_LE(reported, elapsed + 20) << e.Msg;
  }
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(c.count, 0xA5)) << "the buffer was written";
  EXPECT_TRUE(line.com.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Counts, SilentLine_Read,
                         ::testing::Values(ReadCase{2, 200}, ReadCase{10, 600}));

}  // namespace
