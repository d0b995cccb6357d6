// A port opened without its UUCP lock file: where none can be made (the lock directory missing or
// closed to this user, another user's stale lock in a shared one) the port opens all the same, and
// a technician's trace says so.
#pragma once

#include <optional>
#include <string>

#include "platform/win32_posix.h"

namespace win32posix {

struct LockFileMiss {
  std::string file;  // the lock file the open could not take
  int error = 0;     // why (EACCES, ENOENT, EPERM, ...)
};

// For a port open through CreateFileA: the lock file it could not take; none when it holds its
// lock file, or for a handle that is no terminal of this process.
std::optional<LockFileMiss> MissedLockFile(HANDLE port);

}  // namespace win32posix
