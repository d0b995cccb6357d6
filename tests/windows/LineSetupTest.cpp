// SetupPort on a real COM port: what the system reports back afterwards, and the speed the
// register sees on its side of the line.
#include <gtest/gtest.h>

#include "RegisterTimeouts.h"
#include "TestPort.h"

namespace {

struct SpeedCase {
  int asked;
  DWORD set;
};

class Register302_LineSetup : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(Register302_LineSetup, SettingsAndTimeoutsReadBack) {
  wintest::RegisterLine line;
  line.device.SetupPort(GetParam().asked);

  const DCB dcb = wintest::LineSettings(line.com.m_hPort);
  ASSERT_NE(dcb.DCBlength, 0u) << "GetCommState failed";
  EXPECT_EQ(dcb.BaudRate, GetParam().set);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fDtrControl, unsigned{DTR_CONTROL_DISABLE});
  EXPECT_EQ(dcb.fRtsControl, unsigned{RTS_CONTROL_DISABLE});
  EXPECT_FALSE(dcb.fOutxCtsFlow);
  EXPECT_FALSE(dcb.fOutxDsrFlow);
  EXPECT_FALSE(dcb.fOutX);
  EXPECT_FALSE(dcb.fInX);
  EXPECT_FALSE(dcb.fParity);

  ExpectRegisterTimeouts(wintest::LineTimeouts(line.com.m_hPort));

  // The register's side of the pty sees the speed in the next request.
  wintest::RequestLog log;
  ASSERT_TRUE(log.Available()) << "VELBO_SIM_LOG is not set";
  const std::size_t before = log.Settled();
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  const auto lines = log.Since(before, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("speed=" + std::to_string(GetParam().set)), std::string::npos)
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Speeds, Register302_LineSetup,
                         ::testing::Values(SpeedCase{9600, 9600}, SpeedCase{57600, 57600},
                                           SpeedCase{0, 9600}, SpeedCase{115200, 9600},
                                           SpeedCase{4800, 9600}));

// DTR goes down even when something raised it before: the line is set up, not merely left alone.
TEST(Register302_Lines, DtrIsDroppedBySetup) {
  wintest::RegisterLine line;
  line.com.Escape(SETDTR);
  line.com.Escape(SETRTS);
  ASSERT_EQ(wintest::LineSettings(line.com.m_hPort).fDtrControl, unsigned{DTR_CONTROL_ENABLE})
      << "the system does not report DTR, so this test cannot see it dropped";
  line.device.SetupPort(9600);
  const DCB dcb = wintest::LineSettings(line.com.m_hPort);
  EXPECT_EQ(dcb.fDtrControl, unsigned{DTR_CONTROL_DISABLE});
  EXPECT_EQ(dcb.fRtsControl, unsigned{RTS_CONTROL_DISABLE});
}

// A refused setting raises the operation's code with the system's own text for the refusal, and
// the port stays open and usable.
TEST(Register302_Lines, RefusedSettingsCarryTheSystemTextAndLeaveThePortUsable) {
  wintest::RegisterLine line;
  DCB bad = wintest::LineSettings(line.com.m_hPort);
  bad.ByteSize = 3;
  DCB probe = bad;
  SetLastError(0);
  ASSERT_FALSE(SetCommState(line.com.m_hPort, &probe)) << "the system took 3 data bits";
  const std::string setStateText = SysErrorText(GetLastError());
  SetLastError(0);
  ASSERT_FALSE(EscapeCommFunction(line.com.m_hPort, 0xFFFF));
  const std::string escapeText = SysErrorText(GetLastError());

  try {
    line.com.SetState(bad);
    ADD_FAILURE() << "SetState took 3 data bits";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kSetState);
    EXPECT_EQ(e.Msg, setStateText);
    EXPECT_EQ(e.Msg.substr(e.Msg.size() - 2), "\r\n");
  }
  try {
    line.com.Escape(0xFFFF);
    ADD_FAILURE() << "Escape took function 0xFFFF";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kEscape);
    EXPECT_EQ(e.Msg, escapeText);
    EXPECT_FALSE(e.Msg.empty());
  }

  EXPECT_TRUE(line.com.IsOpen());
  line.device.SetupPort(9600);
  EXPECT_EQ(line.device.get_version(), 302);
}

}  // namespace
