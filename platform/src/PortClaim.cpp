#include "PortClaim.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "LockFile.h"
#include "OpenPorts.h"
#include "Processes.h"
#include "platform/MissedLockFile.h"
#include "platform/PortHolders.h"

namespace win32posix {

int ClaimPort(PortRecord& port, const std::string& path) {
  // Nothing is written or removed before the port is known to be free. Root passes another
  // program's exclusive flag at the open: it must turn itself away here.
  int exclusive = 0;
  if (ioctl(port.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return EBUSY;
  // Outside the line's lock: the walk through /proc takes a while, and other threads open other
  // ports.
  struct stat info {};
  const bool held = fstat(port.fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                    !IsPseudoTerminal(info.st_rdev) && !ProcessesHolding(info.st_rdev).empty();
  if (held) return EBUSY;
  // Tracked with its lock file at once: a stop signal from here on removes the file too.
  LineChange change(port);
  if (!change.Allowed()) return ECANCELED;
  const LockTaken lock = TakeLockFile(path);
  if (lock.error != 0) return lock.error;
  port.lockFile = lock.path;
  if (lock.missed != 0) {
    port.lockMissed = LockFilePath(path);
    port.lockMissedError = lock.missed;
  }
  if (!Track(&port)) {
    DropLockFile(port);
    return ECANCELED;
  }
  return 0;
}

void UnclaimPort(PortRecord& port) {
  // Once untracked no release can reach the record: its lock file is this thread's alone to drop
  // (a release under way has dropped it already).
  Untrack(&port);
  DropLockFile(port);
}

std::optional<LockFileMiss> MissedLockFile(HANDLE h) {
  const PortRecord* port = PortOf(h);
  if (port == nullptr || port->lockMissed.empty()) return std::nullopt;
  return LockFileMiss{port->lockMissed, port->lockMissedError};
}

}  // namespace win32posix
