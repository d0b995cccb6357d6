// UUCP lock files, the convention cu, minicom and other serial tools share: LCK..NAME holding the
// owner's PID. Tools write it as ten right-aligned digits and a line feed, some with their own and
// their user's names after it on the line, some zero-padded, old ones as a 4-byte binary integer.
#pragma once

#include <sys/types.h>

#include <string>

namespace win32posix {

// What the place of a lock file holds.
struct LockFound {
  enum Kind {
    Absent,     // no file
    Pid,        // a file naming a process (`pid`), living or not
    NoProcess,  // anything else: no PID in it, empty, a directory, a FIFO, a link, unreadable
  };
  Kind kind = Absent;
  long pid = 0;
  dev_t device = 0;  // the file read (Pid only): a stale lock is removed only if still that file
  ino_t inode = 0;
};

LockFound ReadLockFile(const std::string& lockPath);

struct LockTaken {
  int error = 0;     // EBUSY: a living process holds the lock, or a lock names no process
  long owner = 0;    // that living process; 0 for a lock that names none
  std::string path;  // the lock file now this process's; "" when none was taken
  int missed = 0;    // why none was taken though the port is free (EACCES, ENOENT, ...); 0: taken
};

// Takes the lock file of the device at `path` for this process, once nothing else holds the port.
// A lock whose process has certainly ended (or is this one) is removed first; one that names a
// living process or none at all makes the port busy and stays. Where no lock file can be made (the
// directory missing, read-only or closed to this user, another user's stale lock in a sticky
// directory) the result is no error and no path, with `missed` saying why: the open goes on
// without.
LockTaken TakeLockFile(const std::string& path);

}  // namespace win32posix
