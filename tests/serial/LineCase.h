// One line setting as a table row: what the DCB asks for and the termios bits that stand for it.
#pragma once

#include <termios.h>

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
