#include "LockFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "Processes.h"
#include "ShortOf.h"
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

// The kernel's ceiling for PIDs (PID_MAX_LIMIT): no larger number names a process.
constexpr long kMaxPid = 4L * 1024 * 1024;

// A PID in decimal, blanks or zeros before it and anything after it on its line: "%10d\n", as the
// other tools write it, "0000004242\n", "      4242 minicom root\n".
std::optional<long> TextPid(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  long pid = 0;
  const std::size_t first = i;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    pid = pid * 10 + (line[i] - '0');
    if (pid > kMaxPid) return std::nullopt;
  }
  if (i == first || (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))
    return std::nullopt;
  if (pid <= 0) return std::nullopt;
  return pid;
}

// The old binary form: the PID as a native 4-byte integer. No text holds a zero byte, and every
// PID below the ceiling has one.
std::optional<long> BinaryPid(const std::string& data) {
  std::int32_t pid = 0;
  if (data.size() != sizeof pid || data.find('\0') == std::string::npos) return std::nullopt;
  std::memcpy(&pid, data.data(), sizeof pid);
  if (pid <= 0 || pid > kMaxPid) return std::nullopt;
  return pid;
}

// What ReadLockFile finds where the file could not be read for `err`: `found`, unless this
// process ran short.
LockFound UnlessShort(int err, LockFound found) {
  if (ShortOf(err)) {
    found.kind = LockFound::Unread;
    found.error = err;
  }
  return found;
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

// The PID written into the file made to become the lock, on its own, `files.inode` set as soon as
// it exists. False with errno set when it cannot be made: its name is taken (nobody else can know
// it), or the directory refuses it.
bool WriteCandidate(LockFiles& files) {
  const int fd = open(files.candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) == 0) {
    files.device = info.st_dev;
    files.inode = info.st_ino;
  }
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  // Other tools read the lock as whichever user they run as.
  const bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, text, static_cast<std::size_t>(n));
  const int err = errno;
  if (close(fd) != 0 || !written) {
    files.inode = 0;
    unlink(files.candidate.c_str());
    errno = written ? EIO : err;
    return false;
  }
  return true;
}

// Letters for a name nobody else can know: sixteen of 62, from the kernel's random source (where
// it gives nothing, the clock and the thread's stack still keep this process's names apart, and
// O_EXCL keeps out a file planted under one).
std::string RandomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kCount = 16;
  std::uint64_t bytes[kCount] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto stack = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bytes));
    for (std::size_t i = 0; i < kCount; ++i) bytes[i] = (now >> i) ^ (stack >> (i % 12));
  }
  std::string letters;
  for (const std::uint64_t b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// Removes the stale lock `found` was read from, and no file put in its place since.
int RemoveStale(const std::string& lock, const LockFound& found) {
  struct stat now {};
  if (lstat(lock.c_str(), &now) != 0) return errno == ENOENT ? 0 : errno;
  if (now.st_dev != found.device || now.st_ino != found.inode) return 0;  // read again
  return unlink(lock.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

std::string LockFilePath(const std::string& path) {
  return LockDirectory() + "/LCK.." + DeviceName(path);
}

LockFound ReadLockFile(const std::string& lockPath) {
  LockFound found;
  // Never through a link, never waiting on a FIFO; whatever cannot be read names no process,
  // unless it is this process that ran short.
  const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    found.kind = errno == ENOENT ? LockFound::Absent : LockFound::NoProcess;
    return UnlessShort(errno, found);
  }
  found.kind = LockFound::NoProcess;
  struct stat info {};
  char buffer[128];
  ssize_t n = -1;
  int err = 0;
  if (fstat(fd, &info) != 0) {
    err = errno;
  } else if (S_ISREG(info.st_mode)) {
    n = read(fd, buffer, sizeof buffer);
    err = n < 0 ? errno : 0;
  }
  close(fd);
  if (n <= 0) return UnlessShort(err, found);
  const std::string data(buffer, static_cast<std::size_t>(n));
  std::optional<long> pid = BinaryPid(data);
  if (!pid) pid = TextPid(data);
  if (!pid) return found;
  found.kind = LockFound::Pid;
  found.pid = *pid;
  found.device = info.st_dev;
  found.inode = info.st_ino;
  return found;
}

void NameLockFiles(LockFiles& files, const std::string& path) {
  files.lock = LockFilePath(path);
  files.candidate = files.lock.substr(0, files.lock.rfind('/')) + "/LTMP." + RandomLetters();
  files.inode = 0;
}

LockTaken TakeLockFile(LockFiles& files) {
  const std::string& lock = files.lock;
  LockTaken result;
  bool written = false;
  // link() never replaces a file: of two tools only one gets the name. A stale lock is removed
  // and the name tried again; one that keeps coming back belongs to someone.
  for (int attempt = 0; attempt < 3 && result.path.empty(); ++attempt) {
    const LockFound found = ReadLockFile(lock);
    if (found.kind == LockFound::Unread) {
      result.error = found.error;
      break;
    }
    // This process's own PID is a lock it left: no other handle of it holds the port (the flock
    // taken before says so).
    const bool ours = found.kind == LockFound::Pid && found.pid == getpid();
    if (found.kind == LockFound::NoProcess ||
        (found.kind == LockFound::Pid && !ours && ProcessLives(found.pid))) {
      result.error = EBUSY;
      result.owner = found.kind == LockFound::Pid ? found.pid : 0;
      break;
    }
    if (found.kind == LockFound::Pid) {
      result.missed = RemoveStale(lock, found);
      if (result.missed != 0) break;
    }
    if (!written && !(written = WriteCandidate(files))) {
      // Short of descriptors or memory, the port is not to be opened without its lock.
      (ShortOf(errno) ? result.error : result.missed) = errno;
      break;
    }
    if (link(files.candidate.c_str(), lock.c_str()) == 0) {
      result.path = lock;
    } else if (errno != EEXIST) {
      (ShortOf(errno) ? result.error : result.missed) = errno;
      break;
    }
  }
  if (result.error == 0 && result.missed == 0 && result.path.empty()) result.error = EBUSY;
  // The file made is the lock's now, or nothing of this process's.
  if (result.path.empty()) files.inode = 0;
  if (written) unlink(files.candidate.c_str());
  return result;
}

void RemoveLockFiles(LockFiles& files) {
  // The file made goes first: from then on it cannot become the lock.
  unlink(files.candidate.c_str());
  const ino_t inode = files.inode.exchange(0);
  struct stat now {};
  if (inode != 0 && lstat(files.lock.c_str(), &now) == 0 && now.st_ino == inode &&
      now.st_dev == files.device.load())
    unlink(files.lock.c_str());
}

}  // namespace win32posix
