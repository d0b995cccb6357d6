// Other processes around a port, as the tests of who owns it need them: one that holds the device
// open (and may have taken it for exclusive use), and the content of a UUCP lock file.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "ChildProcess.h"

// A forked process that opens the device read-write, sets its exclusive flag if asked, and then
// holds it until this goes. Its command name is the test program's.
class DeviceHolder {
 public:
  DeviceHolder(const std::string& path, bool exclusive);
  // Whether it holds the device (false: it could not open it).
  bool Holding() const { return holding_; }
  pid_t Pid() const { return child_->Pid(); }

 private:
  std::unique_ptr<ChildProcess> child_;
  bool holding_ = false;
};

// A process that lives until this goes, for a lock file whose owner is alive: `sleep`.
class LivingProcess {
 public:
  LivingProcess();
  pid_t Pid() const { return child_.Pid(); }

 private:
  ChildProcess child_;
};

// The id of a process that has ended.
pid_t EndedPid();
// The lock file's name for the pseudo-terminal /dev/pts/N: LCK..pts_N.
std::string LockNameOf(const std::string& ptyPath);
// A lock file's content naming `pid`: ten right-aligned digits and a line feed.
std::string LockText(long pid);
// This process's command name, as /proc shows it to others.
std::string OwnCommandName();
