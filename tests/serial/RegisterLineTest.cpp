// The port against the virtual register: the line set up by the device layer, whole
// request/reply exchanges, a line speed the register does not answer at, and replies that stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PortTiming.h"
#include "device/Velbo.h"
#include "serial/MiniCom.h"
#include "sim/VirtualRegister.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RegisterLine : public ::testing::Test {
 protected:
  void SetUp() override {
    com_.OpenName(register_.SlavePath());
    SetUpLine(9600);
  }

  // The line as the device layer sets it up for the register (its own tests hold it to the
  // register's settings): 8N1 without flow control, DTR and RTS off, the register's time-outs.
  void SetUpLine(int baud) {
    CVelbo device;
    device.SetPort(&com_);
    device.SetupPort(baud);
  }

  // Sends a request without data and reads the reply as the device layer does: two bytes, then as
  // many as the second one says.
  Bytes Ask(std::uint8_t command) {
    const Bytes frame = {0x00, 0x03, 0x00, command, command};
    com_.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
    Bytes reply(2);
    com_.Read(reply.data(), 2);
    reply.resize(2 + reply[1]);
    com_.Read(reply.data() + 2, reply[1]);
    return reply;
  }

  void Configure(const std::function<void(sim::RegisterConfig&)>& change) {
    sim::RegisterConfig config;
    change(config);
    register_.Configure(config);
  }

  sim::VirtualRegister register_;
  CMiniCom com_;
};

TEST_F(RegisterLine, ExchangesWholeFramesAtTheSpeedTheRegisterUses) {
  EXPECT_EQ(Ask(0x34), (Bytes{0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9}));
  EXPECT_EQ(Ask(0x15),
            (Bytes{0x00, 0x0B, 0x00, 0x95, '1', '2', '3', '4', '5', '6', '7', '8', 0x39}));

  const auto requests = register_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes, (Bytes{0x00, 0x03, 0x00, 0x34, 0x34}));
  EXPECT_EQ(requests[0].speed, 9600u);
  EXPECT_TRUE(requests[1].answered);
}

// The register hears the speed the port set: at 57600 it takes the request for noise.
TEST_F(RegisterLine, AtASpeedTheRegisterDoesNotUseNoAnswerComes) {
  SetUpLine(57600);
  try {
    Ask(0x34);
    FAIL() << "the register answered at 57600";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    EXPECT_EQ(e.Msg.find("CMiniCom::Read need read 2, has read 0, time read "), 0u) << e.Msg;
  }
  const auto requests = register_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().speed, 57600u);
  EXPECT_FALSE(requests.back().answered);

  Configure([](sim::RegisterConfig& c) { c.speeds = {9600, 57600}; });
  com_.Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
  EXPECT_EQ(Ask(0x34)[3], 0xB4);
}

// A pause inside the reply longer than the 50 ms interval ends the body's read after the byte
// before it; a short one at the wire's pace does not.
TEST_F(RegisterLine, APauseInsideTheReplyEndsTheReadOnlyWhenLongerThanTheInterval) {
  Configure([](sim::RegisterConfig& c) {
    c.faults[0x34] = {sim::Fault::Gap, 300, 3, -1, -1};
    c.pace = true;
  });
  const auto start = Clock::now();
  try {
    Ask(0x34);
    FAIL() << "the read waited out a 300 ms pause";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    EXPECT_EQ(e.Msg.find("CMiniCom::Read need read 5, has read 1, time read "), 0u) << e.Msg;
  }
  EXPECT_LT(MsSince(start), 290) << "the read went on through the pause";

  Configure([](sim::RegisterConfig& c) {
    c.faults[0x34] = {sim::Fault::Gap, 15, 3, -1, -1};
    c.pace = true;
  });
  // The rest of the stalled reply, waited for byte by byte as long as it takes, leaves the line
  // empty for the next request.
  COMMTIMEOUTS wholeRest{0, 0, 10000, 0, 0};
  com_.SetTimeouts(wholeRest);
  Bytes rest(4);
  com_.Read(rest.data(), 4);
  EXPECT_EQ(rest, (Bytes{0xB4, 0x03, 0x02, 0xB9}));
  SetUpLine(9600);
  EXPECT_EQ(Ask(0x34), (Bytes{0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9}));
}

}  // namespace
