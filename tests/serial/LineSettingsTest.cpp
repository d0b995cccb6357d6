// Line settings through a real pseudo-terminal: what SetState asks for is what the device holds
// (seen with tcgetattr on the line) and what GetState reports; a refused DCB changes nothing.
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "LineCase.h"
#include "PtyLine.h"
#include "SystemText.h"
#include "TempDir.h"
#include "serial/MiniCom.h"

namespace {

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
  EXPECT_EQ(back.fRtsControl, dcb.fRtsControl);
  EXPECT_EQ(back.fDtrControl, dcb.fDtrControl);
  EXPECT_EQ(back.fNull, dcb.fNull);
  EXPECT_EQ(back.fAbortOnError, dcb.fAbortOnError);
  EXPECT_EQ(back.fTXContinueOnXoff, dcb.fTXContinueOnXoff);
  EXPECT_EQ(back.XonLim, dcb.XonLim);
  EXPECT_EQ(back.XoffLim, dcb.XoffLim);
  EXPECT_EQ(back.ErrorChar, dcb.ErrorChar);
  EXPECT_EQ(back.EofChar, dcb.EofChar);
  EXPECT_EQ(back.EvtChar, dcb.EvtChar);
}

INSTANTIATE_TEST_SUITE_P(Table, LineSettings, ::testing::ValuesIn(kLineCases),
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
  EXPECT_EQ(now.BaudRate, 4800u);
  EXPECT_EQ(now.StopBits, TWOSTOPBITS);
  EXPECT_EQ(now.fOutxCtsFlow, 1u);
  EXPECT_EQ(now.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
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
      EXPECT_EQ(e.Code, EMiniCom::kSetState) << c.name;
      EXPECT_EQ(e.Msg, SystemText(EINVAL)) << c.name;
    }
    const termios after = line.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag) << c.name;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before)) << c.name;
  }
  DCB still{};
  com.GetState(still);
  EXPECT_EQ(still.BaudRate, 57600u);
  EXPECT_EQ(still.StopBits, TWOSTOPBITS);
  EXPECT_EQ(still.fOutxCtsFlow, 1u);
}

TEST(Timeouts, SetTimeoutsReadsBackUnchanged) {
  PtyLine line;
  CMiniCom com;
  com.OpenName(line.Path());
  COMMTIMEOUTS set{50, 50, 100, 1, 1};
  com.SetTimeouts(set);
  COMMTIMEOUTS got{9, 9, 9, 9, 9};
  com.GetTimeouts(got);
  EXPECT_EQ(got.ReadIntervalTimeout, 50u);
  EXPECT_EQ(got.ReadTotalTimeoutMultiplier, 50u);
  EXPECT_EQ(got.ReadTotalTimeoutConstant, 100u);
  EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 1u);
  EXPECT_EQ(got.WriteTotalTimeoutConstant, 1u);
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
