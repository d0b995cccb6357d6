// GetCommState and SetCommState: the DCB over termios. The device's own settings win on read-back;
// what termios cannot hold comes from the DCB as it was last set.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "OpenPorts.h"
#include "PortRecord.h"
#include "TermiosMapping.h"
#include "platform/win32_posix.h"

using win32posix::Fail;
using win32posix::PortOf;
using win32posix::PortRecord;

namespace {

// DTR and RTS follow their control mode as on Windows: enabled raises the line, disabled drops it.
BOOL ApplyLineControl(int fd, const DCB& dcb) {
  if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) {
    const bool on = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    if (!win32posix::ChangeModemLines(fd, on ? TIOCMBIS : TIOCMBIC, TIOCM_DTR)) return FALSE;
  }
  if (dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_DISABLE) {
    const bool on = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    if (!win32posix::ChangeModemLines(fd, on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL GetCommState(HANDLE h, LPDCB dcb) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (dcb == nullptr) return Fail(EINVAL);
  termios tio{};
  if (tcgetattr(port->fd, &tio) != 0) return Fail(errno);
  *dcb = win32posix::DcbFromTermios(tio, port->kept);
  return TRUE;
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (dcb == nullptr) return Fail(EINVAL);
  // A process ending on a signal has put its lines back: they stay so.
  win32posix::LineChange change;
  if (!change.Allowed()) return Fail(ECANCELED);
  termios before{};
  if (tcgetattr(port->fd, &before) != 0) return Fail(errno);
  // Everything is checked before anything is changed: a refused DCB leaves the line as it was.
  termios tio = before;
  if (!win32posix::TermiosFromDcb(*dcb, tio)) return Fail(EINVAL);
  if (tcsetattr(port->fd, TCSANOW, &tio) != 0) return Fail(errno);

  // tcsetattr succeeds when any part took effect: a driver that kept another speed or framing
  // (a pseudo-terminal keeps 8 bits without parity) has refused the settings, and gets the old
  // ones back.
  termios now{};
  if (tcgetattr(port->fd, &now) != 0) return Fail(errno);
  if (!win32posix::SameLine(now, tio)) {
    tcsetattr(port->fd, TCSANOW, &before);
    return Fail(EINVAL);
  }

  if (!ApplyLineControl(port->fd, *dcb)) return FALSE;
  port->kept = *dcb;
  return TRUE;
}
