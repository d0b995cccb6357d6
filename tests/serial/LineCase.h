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
  EXPECT_EQ(c.code, cfgetospeed(&tio));
  EXPECT_EQ(c.code, cfgetispeed(&tio));
  EXPECT_EQ(c.sizeBits, tio.c_cflag & CSIZE);
  EXPECT_EQ(c.parityBits, tio.c_cflag & (PARENB | PARODD | CMSPAR));
  EXPECT_EQ(c.stopBits == TWOSTOPBITS, (tio.c_cflag & CSTOPB) != 0);
  EXPECT_EQ(c.rtsCts, (tio.c_cflag & CRTSCTS) != 0);
  EXPECT_EQ(c.xonXoff, (tio.c_iflag & IXON) != 0);
  EXPECT_EQ(c.xonXoff, (tio.c_iflag & IXOFF) != 0);
  EXPECT_EQ(0x05, tio.c_cc[VSTART]);
  EXPECT_EQ(0x06, tio.c_cc[VSTOP]);
}

// The DCB GetCommState must report for the row.
inline void ExpectDcbFor(const DCB& dcb, const LineCase& c) {
  EXPECT_EQ(sizeof(DCB), dcb.DCBlength);
  EXPECT_EQ(1u, dcb.fBinary);
  EXPECT_EQ(c.baud, dcb.BaudRate);
  EXPECT_EQ(c.byteSize, dcb.ByteSize);
  EXPECT_EQ(c.parity, dcb.Parity);
  EXPECT_EQ(c.stopBits, dcb.StopBits);
  EXPECT_EQ(c.rtsCts, dcb.fOutxCtsFlow != 0);
  EXPECT_EQ(c.xonXoff, dcb.fOutX != 0);
  EXPECT_EQ(c.xonXoff, dcb.fInX != 0);
  EXPECT_EQ(0x05, dcb.XonChar);
  EXPECT_EQ(0x06, dcb.XoffChar);
}
