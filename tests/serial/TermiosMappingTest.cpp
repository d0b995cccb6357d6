// The DCB ↔ termios mapping on its own, for every framing: a pseudo-terminal keeps only 8 bits
// without parity, so the other framings can only be checked here.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "LineCase.h"
#include "TermiosMapping.h"

namespace {

// Each row pairs DCB values with the termios bits expected for them. Odd parity adds PARODD to
// PARENB, mark adds PARODD and CMSPAR, and space adds CMSPAR alone. The two flags at the end ask
// for hardware and software flow control.
const LineCase kFramings[] = {
    {"9600_8N1", 9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"57600_8N1", 57600, B57600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"115200_7E1", 115200, B115200, 7, CS7, EVENPARITY, PARENB, ONESTOPBIT, false, false},
    {"19200_8O2", 19200, B19200, 8, CS8, ODDPARITY, PARENB | PARODD, TWOSTOPBITS, false, false},
    {"2400_5N2", 2400, B2400, 5, CS5, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"4800_6M1", 4800, B4800, 6, CS6, MARKPARITY, PARENB | PARODD | CMSPAR, ONESTOPBIT, false,
     false},
    {"1200_7S2", 1200, B1200, 7, CS7, SPACEPARITY, PARENB | CMSPAR, TWOSTOPBITS, false, false},
    {"110_8N2", 110, B110, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"230400_8N1", 230400, B230400, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"38400_RtsCts", 38400, B38400, 8, CS8, NOPARITY, 0, ONESTOPBIT, true, false},
    {"9600_XonXoff", 9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, true},
};

class TermiosMapping : public ::testing::TestWithParam<LineCase> {};

TEST_P(TermiosMapping, DcbBecomesTheseTermiosBitsAndComesBack) {
  const LineCase& c = GetParam();
  const DCB dcb = WithLine(DCB{}, c);

  // Start from settings that have every line bit the other way round.
  termios tio{};
  cfmakeraw(&tio);
  // Bits set beforehand expose a mapping that only ORs its own in. For 2400_5N2 the size field
  // must go from all ones to CS5, which is zero on Linux.
  tio.c_cflag |= CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL;
  tio.c_iflag |= IXON | IXOFF | INPCK;
  ASSERT_TRUE(win32posix::TermiosFromDcb(dcb, tio));
  ExpectTermiosFor(tio, c);
  // INPCK was set above, so the mapping has to clear it, for framings with parity as well.
  EXPECT_EQ(tio.c_iflag & INPCK, 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "bits the DCB does not speak of were changed";

  // The second argument is a blank DCB rather than the one mapped above, so the line settings
  // checked next must come from the termios bits and not from a remembered request.
  const DCB back = win32posix::DcbFromTermios(tio, DCB{});
  ExpectDcbFor(back, c);
}

// The row's name becomes part of the test's name, so a new row needs a unique one made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Framings, TermiosMapping, ::testing::ValuesIn(kFramings),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TermiosMappingRefused, SettingsTermiosCannotExpressLeaveItUntouched) {
  const struct {
    const char* name;
    void (*spoil)(DCB&);
  } cases[] = {
      {"unknown speed", [](DCB& d) { d.BaudRate = 12345; }},
      {"speed without a termios rate", [](DCB& d) { d.BaudRate = CBR_14400; }},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"XON equal to XOFF",
       [](DCB& d) {
         d.fInX = 1;
         d.XonChar = d.XoffChar = 0x11;
       }},
  };
  for (const auto& c : cases) {
    // The base is plain 9600 8N1, with the zeros meaning NOPARITY and ONESTOPBIT, so a refusal can
    // be traced to the one change that spoil makes.
    DCB dcb{};
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    c.spoil(dcb);
    termios tio{};
    // B300 and CS6 differ from the 9600 and 8 bits asked for, so a mapping that wrote either
    // before refusing would show. Linux keeps the speed in c_cflag too, so comparing that field
    // covers both.
    cfsetospeed(&tio, B300);
    tio.c_cflag |= CS6;
    const termios before = tio;
    EXPECT_FALSE(win32posix::TermiosFromDcb(dcb, tio)) << c.name;
    EXPECT_EQ(tio.c_cflag, before.c_cflag) << c.name;
  }
}

// Hardware flow control is a single termios bit: how it was asked for is kept while the device
// agrees, and the device wins when it does not.
TEST(TermiosMappingFlowControl, KeptRequestVersusTheDevice) {
  termios on{};
  on.c_cflag = CS8 | CRTSCTS;
  termios off{};
  off.c_cflag = CS8;

  DCB ctsOnly{};
  ctsOnly.fOutxCtsFlow = 1;
  ctsOnly.fRtsControl = RTS_CONTROL_ENABLE;
  // CRTSCTS is on and CTS flow was requested, so the two agree and RTS stays at ENABLE instead of
  // becoming HANDSHAKE.
  DCB d = win32posix::DcbFromTermios(on, ctsOnly);
  EXPECT_EQ(d.fOutxCtsFlow, 1u);
  EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));

  DCB none{};
  none.fRtsControl = RTS_CONTROL_DISABLE;
  // Nothing was requested but the bit is on, so the device wins and both halves are reported: CTS
  // flow and the RTS handshake.
  d = win32posix::DcbFromTermios(on, none);
  EXPECT_EQ(d.fOutxCtsFlow, 1u);
  EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));

  DCB handshake{};
  handshake.fOutxCtsFlow = 1;
  handshake.fRtsControl = RTS_CONTROL_HANDSHAKE;
  d = win32posix::DcbFromTermios(off, handshake);
  EXPECT_EQ(d.fOutxCtsFlow, 0u);
  // Only HANDSHAKE is ruled out; the test leaves open which other RTS setting is reported.
  EXPECT_NE(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
}

}  // namespace
