// One line setting as a table row: what the DCB says and the termios bits that stand for it.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <ostream>

#include "LineWatch.h"
#include "winapi.h"

struct LineCase {
  const char* name;
  DWORD baud;
  speed_t code;
  BYTE byteSize;
  tcflag_t sizeBits;
  BYTE parity;
  tcflag_t parityBits;
  BYTE stopBits;
  bool rtsCts;
  bool xonXoff;
};

// The one setting the port takes, at both speeds; every other row of a table is refused.
const LineCase kTheLineSetting[] = {
    {"9600_8N1", 9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
    {"57600_8N1", 57600, B57600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, false},
};

// Settings the port refuses, as rows: framings, speeds and flow control other callers might ask
// for, which a line set up elsewhere may still hold.
const LineCase kOtherLines[] = {
    {"115200_7E1", 115200, B115200, 7, CS7, EVENPARITY, PARENB, ONESTOPBIT, false, false},
    {"19200_8O2", 19200, B19200, 8, CS8, ODDPARITY, PARENB | PARODD, TWOSTOPBITS, false, false},
    {"2400_5N2", 2400, B2400, 5, CS5, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"4800_6M1", 4800, B4800, 6, CS6, MARKPARITY, PARENB | PARODD | CMSPAR, ONESTOPBIT, false,
     false},
    {"1200_7S2", 1200, B1200, 7, CS7, SPACEPARITY, PARENB | CMSPAR, TWOSTOPBITS, false, false},
    {"110_8N2", 110, B110, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"115200_8N2", 115200, B115200, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"38400_RtsCts", 38400, B38400, 8, CS8, NOPARITY, 0, ONESTOPBIT, true, false},
    {"19200_XonXoff", 19200, B19200, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, true},
    {"9600_8N1_RtsCts", 9600, B9600, 8, CS8, NOPARITY, 0, ONESTOPBIT, true, false},
    {"57600_8N1_XonXoff", 57600, B57600, 8, CS8, NOPARITY, 0, ONESTOPBIT, false, true},
    {"9600_8N2", 9600, B9600, 8, CS8, NOPARITY, 0, TWOSTOPBITS, false, false},
    {"1200_Both", 1200, B1200, 8, CS8, NOPARITY, 0, TWOSTOPBITS, true, true},
};

// One field of the one setting changed to something the port refuses.
struct RefusedChange {
  const char* name;
  void (*spoil)(DCB&);
};

const RefusedChange kRefusedChanges[] = {
    {"no speed", [](DCB& d) { d.BaudRate = 0; }},
    {"unknown speed", [](DCB& d) { d.BaudRate = 12345; }},
    {"14400 baud", [](DCB& d) { d.BaudRate = 14400; }},
    {"230400 baud", [](DCB& d) { d.BaudRate = 230400; }},
    {"3 data bits", [](DCB& d) { d.ByteSize = 3; }},
    {"7 data bits", [](DCB& d) { d.ByteSize = 7; }},
    {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
    {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
    {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
    {"unknown parity", [](DCB& d) { d.Parity = 5; }},
    {"parity checking", [](DCB& d) { d.fParity = 1; }},
    {"CTS flow alone", [](DCB& d) { d.fOutxCtsFlow = 1; }},
    {"RTS handshake alone", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }},
    {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
    {"RTS on", [](DCB& d) { d.fRtsControl = RTS_CONTROL_ENABLE; }},
    {"DTR on", [](DCB& d) { d.fDtrControl = DTR_CONTROL_ENABLE; }},
    {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
    {"DSR flow", [](DCB& d) { d.fOutxDsrFlow = 1; }},
    {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }},
    {"XON/XOFF out", [](DCB& d) { d.fOutX = 1; }},
    {"XON/XOFF in, XON equal to XOFF",
     [](DCB& d) {
       d.fInX = 1;
       d.XonChar = d.XoffChar = 0x11;
     }},
    {"sending on after XOFF", [](DCB& d) { d.fTXContinueOnXoff = 1; }},
    {"error character", [](DCB& d) { d.fErrorChar = 1; }},
    {"null bytes dropped", [](DCB& d) { d.fNull = 1; }},
    {"abort on error", [](DCB& d) { d.fAbortOnError = 1; }},
    {"not binary", [](DCB& d) { d.fBinary = 0; }},
};

// gtest names a failing row by its name instead of its bytes.
inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// `dcb` with the row's speed, framing and flow control, DTR and RTS off unless a handshake.
inline DCB WithLine(DCB dcb, const LineCase& c) {
  dcb.BaudRate = c.baud;
  dcb.ByteSize = c.byteSize;
  dcb.Parity = c.parity;
  dcb.StopBits = c.stopBits;
  dcb.fOutxCtsFlow = c.rtsCts;
  dcb.fRtsControl = c.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fOutX = c.xonXoff;
  dcb.fInX = c.xonXoff;
  return dcb;
}

// `tio` holding the row, as a line set up elsewhere would.
inline termios WithLine(termios tio, const LineCase& c) {
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= c.sizeBits | c.parityBits;
  if (c.stopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
  if (c.rtsCts) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  if (c.xonXoff) tio.c_iflag |= IXON | IXOFF;
  cfsetispeed(&tio, c.code);
  cfsetospeed(&tio, c.code);
  return tio;
}

// The termios bits `tio` must hold for the row.
inline void ExpectTermiosFor(const termios& tio, const LineCase& c) {
  EXPECT_EQ(cfgetospeed(&tio), c.code);
  EXPECT_EQ(cfgetispeed(&tio), c.code);
  EXPECT_EQ(tio.c_cflag & CSIZE, c.sizeBits);
  EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stopBits == TWOSTOPBITS);
  EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.rtsCts);
  EXPECT_EQ((tio.c_iflag & IXON) != 0, c.xonXoff);
  EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.xonXoff);
}

// The DCB GetCommState must report for a line holding the row.
inline void ExpectDcbFor(const DCB& dcb, const LineCase& c) {
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.BaudRate, c.baud);
  EXPECT_EQ(dcb.ByteSize, c.byteSize);
  EXPECT_EQ(dcb.Parity, c.parity);
  EXPECT_EQ(dcb.StopBits, c.stopBits);
  EXPECT_EQ(dcb.fOutxCtsFlow != 0, c.rtsCts);
  EXPECT_EQ(dcb.fOutX != 0, c.xonXoff);
  EXPECT_EQ(dcb.fInX != 0, c.xonXoff);
}
