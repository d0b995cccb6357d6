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
  int shortage = 0;
  const bool held = fstat(port.fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                    !IsPseudoTerminal(info.st_rdev) &&
                    !ProcessesHolding(info.st_rdev, shortage).empty();
  if (held) return EBUSY;
  // Who else holds it could not be seen for want of descriptors or memory.
  if (shortage != 0) return shortage;
  // Named before the record is tracked: a release reads the names as they are.
  NameLockFiles(port.lockFiles, path);
  int err = 0;
  {
    // Tracked before any lock file is made: a stop from here on waits for this claim and removes
    // what it made.
    LineChange change(port);
    if (!change.Allowed() || !Track(&port)) return ECANCELED;
    const LockTaken lock = TakeLockFile(port.lockFiles);
    err = lock.error;
    if (lock.missed != 0) {
      port.lockMissed = port.lockFiles.lock;
      port.lockMissedError = lock.missed;
    }
  }
  // Untracked with the line's lock free, as a release may hold the registry waiting for it; the
  // claim refused left no file behind.
  if (err != 0) Untrack(&port);
  return err;
}

void UnclaimPort(PortRecord& port) {
  // The lock file goes while the record is tracked: a stop between the two still finds it.
  DropLockFile(port);
  Untrack(&port);
}

std::optional<LockFileMiss> MissedLockFile(HANDLE h) {
  const PortRecord* port = PortOf(h);
  if (port == nullptr || port->lockMissed.empty()) return std::nullopt;
  return LockFileMiss{port->lockMissed, port->lockMissedError};
}

}  // namespace win32posix
