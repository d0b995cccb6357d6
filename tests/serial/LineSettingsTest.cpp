// Line settings through a real pseudo-terminal: what SetState asks for is what the device holds
// (seen with tcgetattr on the line) and what GetState reports; a refused DCB changes nothing.
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "LineCase.h"
#include "PtyLine.h"
#include "TempDir.h"
#include "serial/MiniCom.h"

namespace {

std::string SystemText(int err) { return std::string(std::strerror(err)) + "\r\n"; }

// Settings a pseudo-terminal holds: every speed, stop bits and flow control, but only 8 data
// bits without parity (the other framings are checked in TermiosMappingTest).
const LineCase kLineCases[] = {
    {"9600_8N1", 9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"57600_8N1", 57600, B57600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"115200_8N2", 115200, B115200, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"110_8N2", 110, B110, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"230400_8N1", 230400, B230400, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"38400_RtsCts", 38400, B38400, 8, CS8, NOPARITY, 0, ONESTOPBIT, true, false},
    {"19200_XonXoff", 19200, B19200, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, true},
    {"1200_Both", 1200, B1200, 8, CS8, NOPARITY, 0, TWOSTOPBITS, true, true},
};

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
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fNull = 1;
  dcb.fAbortOnError = 1;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 100;
  dcb.XoffLim = 200;
  dcb.ErrorChar = '?';
  dcb.EofChar = 0x1A;
  dcb.EvtChar = 0x7E;
  com_.SetState(dcb);

  const termios tio = line_.Settings();
  ExpectTermiosFor(tio, c);

  DCB back{};
  com_.GetState(back);
  ExpectDcbFor(back, c);
  EXPECT_EQ(dcb.fRtsControl, back.fRtsControl);
  EXPECT_EQ(dcb.fDtrControl, back.fDtrControl);
  EXPECT_EQ(dcb.fNull, back.fNull);
  EXPECT_EQ(dcb.fAbortOnError, back.fAbortOnError);
  EXPECT_EQ(dcb.fTXContinueOnXoff, back.fTXContinueOnXoff);
  EXPECT_EQ(dcb.XonLim, back.XonLim);
  EXPECT_EQ(dcb.XoffLim, back.XoffLim);
  EXPECT_EQ(dcb.ErrorChar, back.ErrorChar);
  EXPECT_EQ(dcb.EofChar, back.EofChar);
  EXPECT_EQ(dcb.EvtChar, back.EvtChar);
}

INSTANTIATE_TEST_SUITE_P(Table, LineSettings, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineSettingsOpen, AFreshlyOpenedLineIsRawAndReportsItsRealState) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  const termios tio = line.Settings();
  EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON));
  EXPECT_EQ(0u, tio.c_oflag & OPOST);
  EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
  EXPECT_NE(0u, tio.c_cflag & CLOCAL);

  DCB dcb{};
  com.GetState(dcb);
  EXPECT_EQ(8, dcb.ByteSize);
  EXPECT_EQ(NOPARITY, dcb.Parity);
  EXPECT_EQ(0u, dcb.fOutX);
  EXPECT_EQ(0u, dcb.fInX);
}

// Whatever changed the line behind the port's back, GetState reports what the device holds.
TEST(LineSettingsOpen, GetStateReadsTheDeviceNotAStoredCopy) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  DCB dcb{};
  com.GetState(dcb);
  dcb.BaudRate = 9600;
  com.SetState(dcb);

  termios outside = line.Settings();
  cfsetispeed(&outside, B4800);
  cfsetospeed(&outside, B4800);
  outside.c_cflag |= CSTOPB | CRTSCTS;
  line.Apply(outside);

  DCB now{};
  com.GetState(now);
  EXPECT_EQ(4800u, now.BaudRate);
  EXPECT_EQ(TWOSTOPBITS, now.StopBits);
  EXPECT_EQ(1u, now.fOutxCtsFlow);
  EXPECT_EQ(static_cast<DWORD>(RTS_CONTROL_HANDSHAKE), now.fRtsControl);
}

struct RefusedCase {
  const char* name;
  std::function<void(DCB&)> spoil;
};

TEST(LineSettingsRefused, ThrowsCodeFourWithTheSystemTextAndLeavesTheLineAsItWas) {
  const RefusedCase cases[] = {
      {"unknown speed", [](DCB& d) { d.BaudRate = 12345; }},
      {"speed without a termios rate", [](DCB& d) { d.BaudRate = CBR_14400; }},
      {"3 data bits", [](DCB& d) { d.ByteSize = 3; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"unknown parity", [](DCB& d) { d.Parity = 5; }},
      {"XON equal to XOFF",
       [](DCB& d) {
         d.fOutX = 1;
         d.XonChar = d.XoffChar = 0x11;
       }},
      // Valid settings the device does not take whole (a pseudo-terminal keeps 8 bits without
      // parity): the parts it did take must be undone.
      {"7 data bits on a pty",
       [](DCB& d) {
         d.ByteSize = 7;
         d.BaudRate = 9600;
       }},
      {"even parity on a pty",
       [](DCB& d) {
         d.Parity = EVENPARITY;
         d.StopBits = ONESTOPBIT;
         d.fOutxCtsFlow = 0;
       }},
  };
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  DCB good{};
  com.GetState(good);
  good.BaudRate = 57600;
  good.StopBits = TWOSTOPBITS;
  good.fOutxCtsFlow = 1;
  com.SetState(good);
  const termios before = line.Settings();

  for (const RefusedCase& c : cases) {
    DCB bad = good;
    c.spoil(bad);
    try {
      com.SetState(bad);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(EMiniCom::kSetState, e.Code) << c.name;
      EXPECT_EQ(SystemText(EINVAL), e.Msg) << c.name;
    }
    const termios after = line.Settings();
    EXPECT_EQ(before.c_cflag, after.c_cflag) << c.name;
    EXPECT_EQ(before.c_iflag, after.c_iflag) << c.name;
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after)) << c.name;
  }
  DCB still{};
  com.GetState(still);
  EXPECT_EQ(57600u, still.BaudRate);
  EXPECT_EQ(TWOSTOPBITS, still.StopBits);
  EXPECT_EQ(1u, still.fOutxCtsFlow);
}

TEST(Timeouts, SetTimeoutsReadsBackUnchanged) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  COMMTIMEOUTS set{50, 50, 100, 1, 1};
  com.SetTimeouts(set);
  COMMTIMEOUTS got{9, 9, 9, 9, 9};
  com.GetTimeouts(got);
  EXPECT_EQ(50u, got.ReadIntervalTimeout);
  EXPECT_EQ(50u, got.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(100u, got.ReadTotalTimeoutConstant);
  EXPECT_EQ(1u, got.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(1u, got.WriteTotalTimeoutConstant);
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
      EXPECT_EQ(o.code, e.Code);
      EXPECT_EQ(SystemText(ENOTTY), e.Msg) << "code " << o.code;
    }
  }
  EXPECT_TRUE(com.IsOpen()) << "a failed operation closed the port";

  // Reading runs to the end of the file and comes up short there, without waiting.
  char buffer[32] = {};
  try {
    com.Read(buffer, sizeof buffer);
    ADD_FAILURE() << "read past the end of the file";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(EMiniCom::kRead, e.Code);
    EXPECT_EQ(0u, e.Msg.find("CMiniCom::Read need read 32, has read 10, time read ")) << e.Msg;
  }
  EXPECT_EQ("plain file", std::string(buffer));
}

}  // namespace
