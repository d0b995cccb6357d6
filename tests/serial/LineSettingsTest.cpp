// Line settings through a real pseudo-terminal: the one setting SetState takes is what the device
// holds (seen with tcgetattr on the line) and what GetState reports; any other DCB is refused and
// changes nothing.
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "LineCase.h"
#include "PtyLine.h"
#include "RegisterTimeouts.h"
#include "SystemText.h"
#include "TempDir.h"
#include "serial/MiniCom.h"

namespace {

class LineSettings : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { com_.OpenName(line_.Path()); }
  PtyLine line_;
  CMiniCom com_;
};

TEST_P(LineSettings, SetStateReachesTheDeviceAndReadsBack) {
  const LineCase& c = GetParam();
  DCB dcb{};
  com_.GetState(dcb);
  dcb = WithLine(dcb, c);
  // Fields termios has no place for must come back as they were set.
  dcb.XonLim = 100;
  dcb.XoffLim = 200;
  dcb.XonChar = 0x05;
  dcb.XoffChar = 0x06;
  dcb.ErrorChar = '?';
  dcb.EofChar = 0x1A;
  dcb.EvtChar = 0x7E;
  com_.SetState(dcb);

  const termios tio = line_.Settings();
  ExpectTermiosFor(tio, c);

  DCB back{};
  com_.GetState(back);
  ExpectDcbFor(back, c);
  EXPECT_EQ(back.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
  EXPECT_EQ(back.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(back.XonLim, dcb.XonLim);
  EXPECT_EQ(back.XoffLim, dcb.XoffLim);
  EXPECT_EQ(back.XonChar, dcb.XonChar);
  EXPECT_EQ(back.XoffChar, dcb.XoffChar);
  EXPECT_EQ(back.ErrorChar, dcb.ErrorChar);
  EXPECT_EQ(back.EofChar, dcb.EofChar);
  EXPECT_EQ(back.EvtChar, dcb.EvtChar);
}

INSTANTIATE_TEST_SUITE_P(BothSpeeds, LineSettings, ::testing::ValuesIn(kTheLineSetting),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineSettingsOpen, AFreshlyOpenedLineIsRawAndReportsItsRealState) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  const termios tio = line.Settings();
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);

  DCB dcb{};
  com.GetState(dcb);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
}

// Whatever changed the line behind the port's back, GetState reports what the device holds, and
// SetState does not take that back as it stands: only the one setting puts the line right.
TEST(LineSettingsOpen, GetStateReadsTheDeviceNotAStoredCopy) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  DCB dcb{};
  com.GetState(dcb);
  dcb = WithLine(dcb, kTheLineSetting[0]);
  com.SetState(dcb);

  termios outside = line.Settings();
  cfsetispeed(&outside, B4800);
  cfsetospeed(&outside, B4800);
  outside.c_cflag |= CSTOPB | CRTSCTS;
  line.Apply(outside);
  const termios held = line.Settings();

  DCB now{};
  com.GetState(now);
  EXPECT_EQ(now.BaudRate, 4800u);
  EXPECT_EQ(now.StopBits, TWOSTOPBITS);
  EXPECT_EQ(now.fOutxCtsFlow, 1u);
  EXPECT_EQ(now.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_THROW(com.SetState(now), EMiniCom);
  EXPECT_TRUE(SameSettings(held, line.Settings())) << "a refused DCB changed the line";

  com.SetState(dcb);
  ExpectTermiosFor(line.Settings(), kTheLineSetting[0]);
}

// Every other setting fails with code 4, the system's text and ERROR_INVALID_PARAMETER, and leaves
// the line exactly as it was: nothing is changed, and nothing is put back either (the line stays at
// the speed last set, not the one it had at the open).
class LineSettingsRefused : public ::testing::Test {
 protected:
  void SetUp() override {
    com_.OpenName(line_.Path());
    com_.GetState(good_);
    good_ = WithLine(good_, kTheLineSetting[1]);
    com_.SetState(good_);
    before_ = line_.Settings();
    ASSERT_EQ(cfgetospeed(&before_), B57600);
  }

  void ExpectRefused(DCB bad, const char* name) {
    try {
      com_.SetState(bad);
      ADD_FAILURE() << name << ": accepted";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, EMiniCom::kSetState) << name;
      EXPECT_EQ(e.Msg, SystemText(EINVAL)) << name;
      EXPECT_EQ(e.SysError, ERROR_INVALID_PARAMETER) << name;
    }
    EXPECT_TRUE(SameSettings(before_, line_.Settings())) << name;
    DCB still{};
    com_.GetState(still);
    ExpectDcbFor(still, kTheLineSetting[1]);
    EXPECT_EQ(still.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE)) << name;
    EXPECT_EQ(still.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE)) << name;
  }

  PtyLine line_;
  CMiniCom com_;
  DCB good_{};
  termios before_{};
};

TEST_F(LineSettingsRefused, EachFieldChangedFromTheOneSetting) {
  for (const RefusedChange& c : kRefusedChanges) {
    DCB bad = good_;
    c.spoil(bad);
    ExpectRefused(bad, c.name);
  }
}

class OtherLinesRefused : public LineSettingsRefused,
                          public ::testing::WithParamInterface<LineCase> {};

TEST_P(OtherLinesRefused, ThrowCodeFourAndLeaveTheLineAsItWas) {
  ExpectRefused(WithLine(good_, GetParam()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Framings, OtherLinesRefused, ::testing::ValuesIn(kOtherLines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Timeouts, SetTimeoutsReadsBackUnchanged) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  COMMTIMEOUTS set = kRegisterTimeouts;
  com.SetTimeouts(set);
  COMMTIMEOUTS got{9, 9, 9, 9, 9};
  com.GetTimeouts(got);
  ExpectRegisterTimeouts(got);
}

// A plain file opens like any file, but it is no serial line: every line operation fails with
// its own code and the system's text.
TEST(NotASerialLine, EveryLineOperationFailsWithItsCode) {
  TempDir dir;
  const std::string path = dir.File("not-a-tty");
  std::ofstream(path) << "plain file";
  CMiniCom com;
  com.OpenName(path);
  ASSERT_TRUE(com.IsOpen());

  DCB dcb{};
  COMMTIMEOUTS to{};
  const struct {
    std::int32_t code;
    std::function<void()> op;
  } ops[] = {
      {EMiniCom::kGetState, [&] { com.GetState(dcb); }},
      {EMiniCom::kSetState, [&] { com.SetState(dcb); }},
      {EMiniCom::kGetTimeouts, [&] { com.GetTimeouts(to); }},
      {EMiniCom::kSetTimeouts, [&] { com.SetTimeouts(to); }},
      {EMiniCom::kPurge, [&] { com.Purge(PURGE_TXCLEAR | PURGE_RXCLEAR); }},
      {EMiniCom::kEscape, [&] { com.Escape(CLRDTR); }},
  };
  for (const auto& o : ops) {
    try {
      o.op();
      ADD_FAILURE() << "code " << o.code << ": no error";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, o.code);
      EXPECT_EQ(e.Msg, SystemText(ENOTTY)) << "code " << o.code;
    }
  }
  EXPECT_TRUE(com.IsOpen()) << "a failed operation closed the port";

  // Reading runs to the end of the file and comes up short there, without waiting.
  char buffer[32] = {};
  try {
    com.Read(buffer, sizeof buffer);
    ADD_FAILURE() << "read past the end of the file";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    EXPECT_EQ(e.Msg.find("CMiniCom::Read need read 32, has read 10, time read "), 0u) << e.Msg;
  }
  EXPECT_EQ(std::string(buffer), "plain file");
}

}  // namespace
