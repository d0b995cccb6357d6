#include "LineSetting.h"

namespace win32posix {

namespace {

#ifdef CMSPAR
constexpr tcflag_t kStickParity = CMSPAR;
#else
constexpr tcflag_t kStickParity = 0;
#endif

struct Speed {
  DWORD baud;
  speed_t code;
};

// For reading a line back only: the line is ever set to 9600 or 57600 here, but may come to the
// open at any speed.
constexpr Speed kStandardSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

DWORD BaudOf(speed_t code) {
  for (const Speed& s : kStandardSpeeds)
    if (s.code == code) return s.baud;
  return 0;
}

BYTE ByteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

BYTE ParityOf(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return NOPARITY;
  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & kStickParity) != 0) return odd ? MARKPARITY : SPACEPARITY;
  return odd ? ODDPARITY : EVENPARITY;
}

}  // namespace

void PutLineSetting(DWORD baud, termios& tio) {
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | kStickParity | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8;
  tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
  const speed_t speed = baud == CBR_57600 ? B57600 : B9600;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
}

DCB LineHeld(const termios& tio, const DCB& kept) {
  DCB dcb = kept;
  dcb.DCBlength = sizeof(DCB);
  dcb.fBinary = 1;
  dcb.BaudRate = BaudOf(cfgetospeed(&tio));
  dcb.ByteSize = ByteSizeOf(tio.c_cflag);
  dcb.Parity = ParityOf(tio.c_cflag);
  dcb.StopBits = (tio.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fParity = (tio.c_iflag & INPCK) != 0;
  // Hardware flow control is one termios bit for both directions: CTS out and RTS in.
  dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
  if (dcb.fOutxCtsFlow) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fOutX = (tio.c_iflag & IXON) != 0;
  dcb.fInX = (tio.c_iflag & IXOFF) != 0;
  return dcb;
}

}  // namespace win32posix
