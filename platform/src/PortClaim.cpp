#include "PortClaim.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "LockFile.h"
#include "OpenPorts.h"
#include "Processes.h"

namespace win32posix {

int ClaimPort(PortRecord& port, const std::string& path) {
  // Root passes another program's exclusive flag at the open: it must turn itself away here.
  int exclusive = 0;
  if (ioctl(port.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return EBUSY;
  {
    // Tracked with its lock file at once: a stop signal from here on removes the file too.
    LineChange change(port);
    if (!change.Allowed()) return ECANCELED;
    const LockTaken lock = TakeLockFile(path);
    if (lock.error != 0) return lock.error;
    port.lockFile = lock.path;
    if (!Track(&port)) {
      DropLockFile(port);
      return ECANCELED;
    }
  }
  // Outside the lock: the walk through /proc takes a while, and other threads open other ports.
  struct stat info {};
  const bool held = fstat(port.fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                    !IsPseudoTerminal(info.st_rdev) && !ProcessesHolding(info.st_rdev).empty();
  if (held) {
    UnclaimPort(port);
    return EBUSY;
  }
  return 0;
}

void UnclaimPort(PortRecord& port) {
  // Once untracked no release can reach the record: its lock file is this thread's alone to drop
  // (a release under way has dropped it already).
  Untrack(&port);
  DropLockFile(port);
}

}  // namespace win32posix
