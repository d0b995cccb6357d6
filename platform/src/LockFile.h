// UUCP lock files, the convention cu, minicom and other serial tools share: LCK..NAME holding the
// owner's PID. Tools write it as ten right-aligned digits and a line feed, some with their own and
// their user's names after it on the line, some zero-padded, old ones as a 4-byte binary integer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace win32posix {

// What the place of a lock file holds.
struct LockFound {
  enum Kind {
    Absent,     // no file
    Pid,        // a file naming a process (`pid`), living or not
    NoProcess,  // anything else: no PID in it, empty, a directory, a FIFO, a link, unreadable
    Unread,     // this process could not look (`error`: out of descriptors or memory)
  };
  Kind kind = Absent;
  long pid = 0;
  int error = 0;     // Unread only: EMFILE, ENFILE, ENOMEM
  dev_t device = 0;  // the file read (Pid only): a stale lock is removed only if still that file
  ino_t inode = 0;
};

LockFound ReadLockFile(const std::string& lockPath);

// The files one port's lock may make, named before the first of them is made, so that a stop can
// remove whatever exists of them at any moment: the lock, and the file of this process's own
// (unguessable name, same directory) that is linked in as the lock. The names stay unchanged
// from then on; `inode` (with `device`) says which file the process made, as soon as it exists,
// and 0 once that is gone or not the lock.
struct LockFiles {
  std::string lock;
  std::string candidate;
  std::atomic<dev_t> device{0};
  std::atomic<ino_t> inode{0};
};

// Names the lock files of the device at `path`.
void NameLockFiles(LockFiles& files, const std::string& path);

struct LockTaken {
  // EBUSY: a living process holds the lock, or a lock names no process; EMFILE, ENFILE, ENOMEM:
  // this process ran short reading or making it
  int error = 0;
  long owner = 0;    // that living process; 0 for a lock that names none
  std::string path;  // the lock file now this process's; "" when none was taken
  int missed = 0;    // why none was taken though the port is free (EACCES, ENOENT, ...); 0: taken
};

// Takes the lock file `files` name for this process, once nothing else holds the port. A lock
// whose process has certainly ended (or is this one) is removed first; one that names a living
// process or none at all makes the port busy and stays. Where no lock file can be made (the
// directory missing, read-only or closed to this user, another user's stale lock in a sticky
// directory) the result is no error and no path, with `missed` saying why: the open goes on
// without. Whatever the outcome, no other file of `files` is left.
LockTaken TakeLockFile(LockFiles& files);

// Removes what exists of `files` that this process made: the lock only while it is still the
// file made. Any number of times, from any thread, in a signal handler too (system calls and
// atomics alone).
void RemoveLockFiles(LockFiles& files);

}  // namespace win32posix
