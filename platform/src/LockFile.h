// UUCP lock files, the convention cu, minicom and other serial tools share: LCK..NAME holding the
// owner's PID as ten right-aligned digits and a line feed.
#pragma once

#include <optional>
#include <string>

namespace win32posix {

// The PID a lock file names; nothing for no file, or for content that is no PID.
std::optional<long> LockFilePid(const std::string& lockPath);

struct LockTaken {
  int error = 0;     // EBUSY: a living process holds the lock
  long owner = 0;    // that process
  std::string path;  // the lock file now this process's; "" when none could be made
};

// Takes the lock file of the device at `path` for this process. A lock whose process is gone, or
// that names no process, is removed first. Where no lock file can be made (the directory missing,
// read-only or closed to this user) the result is no error and no path: the open goes on without.
LockTaken TakeLockFile(const std::string& path);

}  // namespace win32posix
