/*
 * Hands out the terminal settings a port had before its open changed them, and writes settings
 * back to it, each under the port's LineChange.
 */
#include "platform/SettingsAtOpen.h"

#include <cerrno>

#include "OpenPorts.h"
#include "PortRecord.h"

namespace win32posix {

std::optional<termios> SettingsBeforeOpen(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
  PortRecord& port = *static_cast<PortRecord*>(h);
  LineChange change(port);
  if (!port.terminal || !port.lineChanged) return std::nullopt;
  return port.found;
}

BOOL PutSettingsBack(HANDLE h, const termios& settings) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  LineChange change(*port);
  if (!change.Allowed()) return Fail(ECANCELED);
  if (!IsTerminal(*port)) return FALSE;
  if (tcsetattr(port->fd, TCSANOW, &settings) != 0) return Fail(errno);
  // Cleared only after tcsetattr succeeds; from then on SettingsBeforeOpen gives nullopt for this
  // port.
  port->lineChanged = false;
  return TRUE;
}

}  // namespace win32posix
