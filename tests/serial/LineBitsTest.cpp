// The DCB over termios on its own. A pseudo-terminal keeps only 8 bits without parity, so the bits
// the one setting clears, and a line that someone else set to another framing, show only here.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "LineCase.h"
#include "LineSetting.h"

namespace {

// Settings with every line bit the one setting speaks of the other way round.
termios AllTheOtherWay() {
  termios tio{};
  cfmakeraw(&tio);
  tio.c_cflag |= CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL;
  tio.c_iflag |= IXON | IXOFF | INPCK;
  cfsetispeed(&tio, B300);
  cfsetospeed(&tio, B300);
  return tio;
}

class TheLineSettingBits : public ::testing::TestWithParam<LineCase> {};

TEST_P(TheLineSettingBits, ClearEveryOtherLineBitAndReadBack) {
  const LineCase& c = GetParam();
  termios tio = AllTheOtherWay();
  win32posix::PutLineSetting(c.baud, tio);
  ExpectTermiosFor(tio, c);
  EXPECT_EQ(tio.c_iflag & INPCK, 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "bits the DCB does not speak of were changed";

  const DCB back = win32posix::LineHeld(tio, DCB{});
  ExpectDcbFor(back, c);
  EXPECT_EQ(back.fParity, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothSpeeds, TheLineSettingBits, ::testing::ValuesIn(kTheLineSetting),
                         [](const auto& p) { return std::string(p.param.name); });

// The port takes none of these, but a line may come to the open holding one: it is read back as
// it is, so that nobody takes it for the one setting.
class OtherLineBits : public ::testing::TestWithParam<LineCase> {};

TEST_P(OtherLineBits, ReadBackAsTheyAre) {
  const LineCase& c = GetParam();
  termios tio{};
  cfmakeraw(&tio);
  tio = WithLine(tio, c);
  ExpectDcbFor(win32posix::LineHeld(tio, DCB{}), c);
}

INSTANTIATE_TEST_SUITE_P(Framings, OtherLineBits, ::testing::ValuesIn(kOtherLines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineHeld, ASpeedOutsideTheStandardOnesReadsAsZero) {
  for (speed_t code : {B0, B230400, B460800}) {
    termios tio{};
    cfsetospeed(&tio, code);
    EXPECT_EQ(win32posix::LineHeld(tio, DCB{}).BaudRate, 0u) << code;
  }
}

// Hardware flow control is one termios bit for both directions: it reads as CTS flow and the RTS
// handshake together, whatever RTS mode was last set; without it the RTS mode as last set stays.
TEST(LineHeld, HardwareFlowControlReadsAsBothHalves) {
  termios on{};
  on.c_cflag = CS8 | CRTSCTS;
  termios off{};
  off.c_cflag = CS8;
  for (DWORD rts : {RTS_CONTROL_DISABLE, RTS_CONTROL_ENABLE}) {
    DCB kept{};
    kept.fRtsControl = rts & 3u;  // a two-bit field
    DCB d = win32posix::LineHeld(on, kept);
    EXPECT_EQ(d.fOutxCtsFlow, 1u) << rts;
    EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE)) << rts;
    d = win32posix::LineHeld(off, kept);
    EXPECT_EQ(d.fOutxCtsFlow, 0u) << rts;
    EXPECT_EQ(d.fRtsControl, rts) << rts;
  }
}

}  // namespace
