// Frames on the wire and replies read back through the Win32 port, with the register at 9600 baud
// answering version 3.02 and its KKM number (scenarios.txt).
#include <gtest/gtest.h>

#include "TestPort.h"

namespace {

class Register302_Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log.Available()) << "VELBO_SIM_LOG is not set";
    line.device.SetupPort(9600);
  }
  // The request as the register logged it, without its speed and answer marks.
  std::string NextRequest(std::size_t before) {
    const auto lines = log.Since(before, 1);
    if (lines.size() != 1) return "(" + std::to_string(lines.size()) + " requests)";
    return lines[0];
  }

  wintest::RegisterLine line;
  wintest::RequestLog log;
};

TEST_F(Register302_Exchange, RequestFramesByteForByte) {
  struct Case {
    std::uint8_t netNum;
    std::uint8_t cmd;
    std::vector<std::uint8_t> data;
    std::string wire;
  };
  const Case cases[] = {
      {0, 0x34, {}, "00 03 00 34 34 speed=9600 answered=yes"},
      {0, 0x15, {}, "00 03 00 15 15 speed=9600 answered=yes"},
      {0, 0x04, {0x1A, 0x5C, 0x08}, "00 06 00 04 1A 5C 08 82 speed=9600 answered=yes"},
      {5, 0x34, {}, "00 03 05 34 39 speed=9600 answered=yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    line.device.m_NetNum = c.netNum;
    const std::size_t before = log.Settled();
    std::vector<std::uint8_t> payload = c.data;
    line.device.sendPacket(c.cmd, payload);
    EXPECT_EQ(NextRequest(before), c.wire);
    Packet reply;
    if (c.netNum == 0) {
      EXPECT_NO_THROW(line.device.getPacket(reply));
      EXPECT_EQ(reply.cmd, c.cmd | 0x80);
    } else {
      // The register answers from net number 0.
      try {
        line.device.getPacket(reply);
        ADD_FAILURE() << "a reply from another net number was taken";
      } catch (const EVelbo& e) {
        EXPECT_EQ(e.Code, EVelbo::kNetNumber);
        EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: ERROR m_NetNum");
      }
    }
  }
}

TEST_F(Register302_Exchange, VersionReplyIsReadWhole) {
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  line.device.getPacket(reply);
  EXPECT_EQ(reply.cmd, 0xB4);
  EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{3, 2}));

  EXPECT_EQ(line.device.get_version(), 302);
  EXPECT_EQ(line.device.DetectVersion(true), 302);
}

TEST_F(Register302_Exchange, KkmNumberFromMemoryAndByCommand) {
  line.device.m_Version = 302;
  const std::size_t before = log.Settled();
  const std::string number = wintest::ThisScenario().Option("--kkm");
  ASSERT_EQ(number.size(), 8u) << "the scenario names no KKM number";
  EXPECT_EQ(line.device.GetKKMNum(), number);
  EXPECT_EQ(NextRequest(before), "00 06 00 04 1A 5D 08 83 speed=9600 answered=yes");
  EXPECT_EQ(line.device.ReadKKMNum(), number);
}

// Bytes left over from an exchange that was not read are thrown away by the next request.
TEST_F(Register302_Exchange, UnreadReplyIsPurgedByTheNextRequest) {
  line.device.sendPacket(CVelbo::cmdReadKKMNum);
  // The reply to 0x15 lies in the port, unread: its frame of five bytes around the 8-digit number.
  ASSERT_TRUE(wintest::WaitInputQueued(line.com.m_hPort, 5 + 8)) << "the reply did not come";
  EXPECT_EQ(line.device.get_version(), 302);
}

TEST_F(Register302_Exchange, ZeroCountTransfersSucceedOnAnOpenPort) {
  EXPECT_NO_THROW(line.com.Read(nullptr, 0));
  EXPECT_NO_THROW(line.com.Write(nullptr, 0));
  EXPECT_EQ(line.device.get_version(), 302);
}

}  // namespace
