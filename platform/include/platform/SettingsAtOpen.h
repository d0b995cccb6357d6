// The terminal settings a port's open changed, for the owner of the port to put back before its
// close (serial/'s system port): the emulated open makes the line raw itself, so only this layer
// knows what the line held before. CloseHandle leaves the settings as they are, as on Windows.
#pragma once

#include <termios.h>

#include <optional>

#include "platform/win32_posix.h"

namespace win32posix {

// The settings the terminal behind the open `port` had before this process changed them; nothing
// for a port whose line this process has not changed (no terminal) or has put back. Leaves the last
// error alone.
std::optional<termios> SettingsBeforeOpen(HANDLE port);
// Gives the terminal behind `port` the settings SettingsBeforeOpen gave, under the line's own lock;
// from then on the line counts as unchanged. Once the process is ending it fails with ECANCELED and
// the line stays as it is: the release has put it back, and it may be another program's by now.
BOOL PutSettingsBack(HANDLE port, const termios& settings);

}  // namespace win32posix
