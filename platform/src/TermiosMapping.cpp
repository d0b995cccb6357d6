// The DCB's line settings in termios and back.
#include "TermiosMapping.h"

#include <termios.h>

namespace win32posix {

namespace {

struct Speed {
  DWORD baud;
  speed_t code;
};

// Rates above 115200 are listed only where the system's headers define their constant. Elsewhere
// SpeedCode refuses such a rate and BaudOf gives 0 for it.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200},
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
};

// Only an exact match counts, with no rounding to a neighbour: 14400 gives false and leaves `code`
// as it was.
bool SpeedCode(DWORD baud, speed_t& code) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) {
      code = s.code;
      return true;
    }
  }
  return false;
}

// 0 for B0 (the line hung up) and for a rate this table does not know.
DWORD BaudOf(speed_t code) {
  for (const Speed& s : kSpeeds)
    if (s.code == code) return s.baud;
  return 0;
}

#ifdef CMSPAR
constexpr tcflag_t kStickParity = CMSPAR;
#else
// With no bit for it, ParityOf never reports mark or space parity and ParityBits refuses both.
constexpr tcflag_t kStickParity = 0;
#endif

// What SetCommState writes into c_cflag, and so what must read back the same.
constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | kStickParity;

// PARODD means nothing until PARENB is set. With the stick bit, it chooses mark over space instead
// of odd over even.
BYTE ParityOf(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return NOPARITY;
  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & kStickParity) != 0) return odd ? MARKPARITY : SPACEPARITY;
  return odd ? ODDPARITY : EVENPARITY;
}

bool ParityBits(BYTE parity, tcflag_t& bits) {
  switch (parity) {
    case NOPARITY:
      bits = 0;
      return true;
    case ODDPARITY:
      bits = PARENB | PARODD;
      return true;
    case EVENPARITY:
      bits = PARENB;
      return true;
    case MARKPARITY:
      bits = PARENB | PARODD | kStickParity;
      // Without the stick bit, the bits set above would mean plain odd parity, so the caller must
      // drop them on false.
      return kStickParity != 0;
    case SPACEPARITY:
      bits = PARENB | kStickParity;
      return kStickParity != 0;
    default:
      return false;
  }
}

bool SizeBits(BYTE byteSize, tcflag_t& bits) {
  switch (byteSize) {
    case 5:
      bits = CS5;
      return true;
    case 6:
      bits = CS6;
      return true;
    case 7:
      bits = CS7;
      return true;
    case 8:
      bits = CS8;
      return true;
    default:
      return false;
  }
}

BYTE ByteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    // CS8 is the one value the mask still leaves.
    default:
      return 8;
  }
}

}  // namespace

DCB DcbFromTermios(const termios& tio, const DCB& kept) {
  DCB out = kept;
  out.DCBlength = sizeof(DCB);
  out.fBinary = 1;
  // Only the output speed is looked at. A 0 from BaudOf goes into the DCB as it is, and
  // TermiosFromDcb refuses such a DCB, as the table has no rate 0.
  out.BaudRate = BaudOf(cfgetospeed(&tio));
  out.ByteSize = ByteSizeOf(tio.c_cflag);
  out.Parity = ParityOf(tio.c_cflag);
  out.StopBits = (tio.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
  out.fParity = (tio.c_iflag & INPCK) != 0;
  // Hardware flow control is one termios bit for both directions; how it was asked for is kept,
  // unless the device now says otherwise.
  const bool hardware = (tio.c_cflag & CRTSCTS) != 0;
  // Either field alone counts as a request. With CTS flow on and RTS_CONTROL_ENABLE kept, a set
  // CRTSCTS leaves both as they are; a cleared one turns CTS flow off and leaves RTS enabled.
  const bool keptHardware = out.fOutxCtsFlow || out.fRtsControl == RTS_CONTROL_HANDSHAKE;
  if (hardware && !keptHardware) {
    out.fOutxCtsFlow = 1;
    out.fRtsControl = RTS_CONTROL_HANDSHAKE;
  } else if (!hardware) {
    out.fOutxCtsFlow = 0;
    // Only the handshake contradicts a cleared CRTSCTS; any other RTS mode stays as kept.
    if (out.fRtsControl == RTS_CONTROL_HANDSHAKE) out.fRtsControl = RTS_CONTROL_ENABLE;
  }
  out.fOutX = (tio.c_iflag & IXON) != 0;
  out.fInX = (tio.c_iflag & IXOFF) != 0;
  out.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  out.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  return out;
}

bool TermiosFromDcb(const DCB& dcb, termios& tio) {
  speed_t speed = B0;
  tcflag_t size = 0;
  tcflag_t parity = 0;
  if (!SpeedCode(dcb.BaudRate, speed) || !SizeBits(dcb.ByteSize, size) ||
      !ParityBits(dcb.Parity, parity))
    return false;
  if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS) return false;
  // With one character for both, a stop could not be told from a start. Without software flow
  // control the pair does not matter and may be equal.
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;

  // Changes go into a copy that is assigned last, so a failing speed call below leaves the
  // caller's settings whole.
  termios out = tio;
  // Old bits must go before new ones are ORed in: from 7E1 to 8N1, PARENB would otherwise stay set
  // and keep parity on.
  out.c_cflag &= ~kLineBits;
  out.c_cflag |= size | parity;
  if (dcb.StopBits == TWOSTOPBITS) out.c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) out.c_cflag |= CRTSCTS;
  out.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | INPCK);
  if (dcb.fOutX) out.c_iflag |= IXON;
  if (dcb.fInX) out.c_iflag |= IXOFF;
  if (dcb.fParity) out.c_iflag |= INPCK;
  out.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  out.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  if (cfsetispeed(&out, speed) != 0 || cfsetospeed(&out, speed) != 0) return false;
  tio = out;
  return true;
}

// Software flow control, INPCK, the control characters and flags such as CLOCAL are not compared,
// so settings differing only there count as the same.
bool SameLine(const termios& a, const termios& b) {
  return cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b) &&
         (a.c_cflag & kLineBits) == (b.c_cflag & kLineBits);
}

}  // namespace win32posix
