// GetCommState and SetCommState: the one line setting over termios. The device's own settings win
// on read-back; what termios cannot hold comes from the DCB as it was last set.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "Emulated.h"
#include "LineSetting.h"
#include "OpenPorts.h"
#include "PortRecord.h"
#include "platform/win32_posix.h"

using win32posix::Fail;
using win32posix::PortOf;
using win32posix::PortRecord;

BOOL GetCommState(HANDLE h, LPDCB dcb) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (dcb == nullptr) return Fail(EINVAL);
  termios tio{};
  if (tcgetattr(port->fd, &tio) != 0) return Fail(errno);
  *dcb = win32posix::LineHeld(tio, port->kept);
  return TRUE;
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (dcb == nullptr) return Fail(EINVAL);
  // A process ending on a signal has put its lines back: they stay so.
  win32posix::LineChange change(*port);
  if (!change.Allowed()) return Fail(ECANCELED);
  termios tio{};
  if (tcgetattr(port->fd, &tio) != 0) return Fail(errno);
  if (!win32posix::IsEmulatedLine(*dcb)) return Fail(ERROR_INVALID_PARAMETER);

  win32posix::PutLineSetting(dcb->BaudRate, tio);
  if (tcsetattr(port->fd, TCSANOW, &tio) != 0) return Fail(errno);
  port->lineChanged = true;
  // DTR and RTS off, as the DCB asks for them.
  if (!win32posix::ClearModemLines(port->fd, TIOCM_DTR | TIOCM_RTS)) return FALSE;
  port->kept = *dcb;
  return TRUE;
}
