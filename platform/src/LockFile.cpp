#include "LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Processes.h"
#include "platform/PortHolders.h"

namespace win32posix {

namespace {

std::string LockDirectory() {
  const char* dir = std::getenv("VELBO7T_LOCKDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/lock";
}

// The device's own path: the lock's name must be the same whichever link a tool was given.
std::string DeviceName(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  std::string name = real ? real.get() : path;
  if (name.compare(0, 5, "/dev/") == 0) {
    name.erase(0, 5);
  } else {
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
  }
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// "%10d\n", as the other tools write and read it; leading and trailing blanks are theirs too.
std::optional<long> ParsePid(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  const std::size_t digits = text.find_first_not_of("0123456789", i);
  const std::size_t end = digits == std::string::npos ? text.size() : digits;
  if (i == std::string::npos || end == i || end - i > 9) return std::nullopt;
  if (text.find_first_not_of(" \t\r\n", end) != std::string::npos) return std::nullopt;
  const long pid = std::stol(text.substr(i, end - i));
  if (pid <= 0) return std::nullopt;
  return pid;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file of its own holding this process's PID, to be linked in as the lock whole or not at all.
std::string WriteCandidate(const std::string& dir) {
  static std::atomic<unsigned> serial{0};  // one a port opened at once on several threads
  const std::string path =
      dir + "/LTMP." + std::to_string(getpid()) + "." + std::to_string(serial++);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = WriteAll(fd, text, static_cast<std::size_t>(n));
  if (close(fd) != 0 || !written) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace

std::string LockFilePath(const std::string& path) {
  return LockDirectory() + "/LCK.." + DeviceName(path);
}

std::optional<long> LockFilePid(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  char buffer[64];
  ssize_t n = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return std::nullopt;
  return ParsePid(std::string(buffer, static_cast<std::size_t>(n)));
}

LockTaken TakeLockFile(const std::string& path) {
  const std::string lock = LockFilePath(path);
  const std::string candidate = WriteCandidate(lock.substr(0, lock.rfind('/')));
  if (candidate.empty()) return {};
  LockTaken result;
  // link() never replaces a file: of two tools only one gets the name. A stale lock is removed
  // and the name tried again; one that keeps coming back belongs to someone.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (link(candidate.c_str(), lock.c_str()) == 0) {
      result.path = lock;
      break;
    }
    if (errno != EEXIST) break;
    const std::optional<long> owner = LockFilePid(lock);
    // This process's own PID is a lock it left: no other handle of it holds the port (the flock
    // taken before says so).
    if (owner && *owner != getpid() && ProcessLives(*owner)) {
      result.error = EBUSY;
      result.owner = *owner;
      break;
    }
    if (unlink(lock.c_str()) != 0 && errno != ENOENT) break;
    result.error = attempt == 2 ? EBUSY : 0;
  }
  unlink(candidate.c_str());
  return result;
}

}  // namespace win32posix
