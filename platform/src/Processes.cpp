/*
 * Finds out which processes have a character device open by walking /proc, and answers small
 * questions about a PID or a device number. ProcessesHolding takes each numeric entry but this
 * process's own, and Holds looks through that one's descriptors until one is on the device. A
 * directory that cannot be opened counts as no holder; only a shortage of descriptors or memory is
 * passed up through `shortage`, so that an empty result can be told from an incomplete one.
 */
#include "Processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <memory>

#include "ShortOf.h"

namespace win32posix {

namespace {

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// Whether descriptor `fd` of the process is on `device`. Only what it opened under /dev is looked
// at: a stat of any other file could wait on a hung network or FUSE mount.
bool OnDevice(const std::string& fdPath, dev_t device) {
  char target[PATH_MAX];
  const ssize_t n = readlink(fdPath.c_str(), target, sizeof target);
  // readlink adds no zero byte and gives -1 on failure; the length test covers both before five
  // bytes are read.
  if (n < 5 || std::string(target, 5) != "/dev/") return false;
  struct stat info {};
  return stat(fdPath.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

bool Holds(const std::string& pid, dev_t device, int& shortage) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  const Dir fds(opendir(fdDir.c_str()));
  if (!fds) {
    // Kept while the walk goes on: a later process read without trouble does not clear it.
    if (ShortOf(errno)) shortage = errno;
    return false;
  }
  while (const dirent* fd = readdir(fds.get()))
    if (fd->d_name[0] != '.' && OnDevice(fdDir + "/" + fd->d_name, device)) return true;
  return false;
}

}  // namespace

bool ProcessLives(long pid) {
  // kill takes 0 and negative numbers for process groups, and the cast would cut a larger one.
  if (pid <= 0 || pid > INT_MAX) return false;
  // Signal 0 only checks; EPERM still means the process exists, under another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string ProcessName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::vector<long> ProcessesHolding(dev_t device, int& shortage) {
  shortage = 0;
  std::vector<long> pids;
  const std::string self = std::to_string(getpid());
  const Dir proc(opendir("/proc"));
  if (!proc) {
    if (ShortOf(errno)) shortage = errno;
    return pids;
  }
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    if (Holds(entry->d_name, device, shortage)) pids.push_back(std::stol(entry->d_name));
  }
  return pids;
}

bool IsPseudoTerminal(dev_t device) {
  const unsigned kind = major(device);
  constexpr unsigned kUnix98Slaves = 136, kUnix98SlavesEnd = 143;  // as the kernel numbers them
  // Major 5 counts with minor 2 alone: 5:1 gives false.
  constexpr unsigned kLegacyMasters = 2, kLegacySlaves = 3, kTtyAux = 5, kPtmx = 2;
  return (kind >= kUnix98Slaves && kind <= kUnix98SlavesEnd) || kind == kLegacyMasters ||
         kind == kLegacySlaves || (kind == kTtyAux && minor(device) == kPtmx);
}

}  // namespace win32posix
