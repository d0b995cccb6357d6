// Who else has a serial device, found without opening it: the processes that hold it open and the
// owner of its UUCP lock file. One finder for the open itself, the hints after a refused open and
// the list of ports. The finders are Linux's; the structs serve Windows too, where nobody is found.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace win32posix {

struct PortHolder {
  long pid = 0;
  std::string name;  // the process's command name (/proc/PID/comm); "" when it cannot be read
};

// Everyone found holding one device.
struct PortHolding {
  std::vector<PortHolder> open;         // the other processes that have it open
  std::optional<PortHolder> lockOwner;  // its lock file's living owner
  std::string lockFile;  // the lock file that keeps it: lockOwner's, or one naming no process

  // Whether the lock file's owner is among those that have it open.
  bool LockOwnerHasItOpen() const {
    return lockOwner && std::any_of(open.begin(), open.end(), [this](const PortHolder& h) {
             return h.pid == lockOwner->pid;
           });
  }
  // The lock file's owner first, then the processes holding it open, each process once: the first
  // is the one to name when only one is named.
  std::vector<PortHolder> Everyone() const {
    std::vector<PortHolder> everyone;
    if (lockOwner) everyone.push_back(*lockOwner);
    for (const PortHolder& holder : open)
      if (!lockOwner || holder.pid != lockOwner->pid) everyone.push_back(holder);
    return everyone;
  }
};

// The other processes that have the character device at `path` open (any name for it: matched by
// device number through /proc/PID/fd), as far as this user may look into them. This process is
// left out; none for a path that is no character device.
std::vector<PortHolder> OpenHolders(const std::string& path);

// The UUCP lock file that keeps the device at `path` from this process: one naming a living
// process other than this one (`owner`), or one that names no process at all (no owner: no PID in
// it, empty, a directory, a FIFO, a link, unreadable), which is left for a person to judge.
struct LockHolding {
  std::string file;
  std::optional<PortHolder> owner;
};
std::optional<LockHolding> LockHolder(const std::string& path);

// Everyone holding the device at `path`, its lock file named with its owner.
PortHolding FindPortHolding(const std::string& path);

// FindPortHolding(path).Everyone().
std::vector<PortHolder> PortHolders(const std::string& path);

// The UUCP lock file for the device at `path`: LCK..NAME in $VELBO7T_LOCKDIR (default /var/lock),
// NAME being the device's path below /dev, links resolved, with every '/' made '_' (LCK..ttyUSB0,
// LCK..pts_7).
std::string LockFilePath(const std::string& path);

}  // namespace win32posix
