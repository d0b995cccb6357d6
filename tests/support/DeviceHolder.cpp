/*
 * Makes the neighbours of a port under test: live, ended or device-holding processes, and lock
 * file names and texts. The holder and the sleeper keep their process in a ChildProcess member, so
 * it is killed and reaped with the object. Both constructors wait, for up to five seconds, until
 * the other process has reached the state the tests need.
 */
#include "DeviceHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Deadline.h"

DeviceHolder::DeviceHolder(const std::string& path, bool exclusive) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  child_ = std::make_unique<ChildProcess>([&] {
    // Never outlives the test, even one that dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(ready[0]);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || (exclusive && ioctl(fd, TIOCEXCL) != 0)) return 1;
    const char one = 1;
    if (::write(ready[1], &one, 1) != 1) return 2;
    for (;;) pause();
  });
  ::close(ready[1]);
  // With the parent's write end closed, a child that cannot open the device ends the pipe by
  // exiting: poll wakes, read gives 0 and holding_ becomes false.
  pollfd wait{ready[0], POLLIN, 0};
  char byte = 0;
  holding_ = poll(&wait, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
}

namespace {

std::string CommandName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

// Until the program has replaced the forked copy, /proc still gives the test program's name.
LivingProcess::LivingProcess() : child_({"sleep", "60"}, ProgramSetup{}) {
  const std::string pid = std::to_string(child_.Pid());
  WaitUntil([&] { return CommandName(pid) == "sleep"; }, std::chrono::seconds(5));
}

pid_t EndedPid() {
  ChildProcess ended({"true"}, ProgramSetup{});
  const pid_t pid = ended.Pid();
  // Until it is reaped, a finished process keeps its pid.
  ended.Wait(std::chrono::seconds(5));
  return pid;
}

std::string LockNameOf(const std::string& ptyPath) {
  // /dev/pts/5 gives LCK..pts_5.
  return "LCK..pts_" + ptyPath.substr(std::string("/dev/pts/").size());
}

std::string LockText(long pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

std::string OwnCommandName() { return CommandName("self"); }
