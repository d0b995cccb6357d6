// One line setting as a table row: what the DCB asks for and the termios bits that stand for it.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <ostream>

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

// gtest names a failing row by its name instead of its bytes.
inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// `dcb` with the row's speed, framing and flow control; XON/XOFF are 0x05/0x06.
inline DCB WithLine(DCB dcb, const LineCase& c) {
  dcb.BaudRate = c.baud;
  dcb.ByteSize = c.byteSize;
  dcb.Parity = c.parity;
  dcb.StopBits = c.stopBits;
  dcb.fOutxCtsFlow = c.rtsCts;
  dcb.fRtsControl = c.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
  dcb.fOutX = c.xonXoff;
  dcb.fInX = c.xonXoff;
  dcb.XonChar = 0x05;
  dcb.XoffChar = 0x06;
  return dcb;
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
  EXPECT_EQ(tio.c_cc[VSTART], 0x05);
  EXPECT_EQ(tio.c_cc[VSTOP], 0x06);
}

// The DCB GetCommState must report for the row.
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
  EXPECT_EQ(dcb.XonChar, 0x05);
  EXPECT_EQ(dcb.XoffChar, 0x06);
}
