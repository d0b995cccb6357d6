/*
 * Looks at a terminal line through a descriptor of its own, opened without waiting for a carrier
 * or taking the line as controlling terminal, to read its settings, exclusive flag and lock.
 */
#include "LineWatch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

LineWatch::LineWatch(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

LineWatch::~LineWatch() {
  if (fd_ >= 0) ::close(fd_);
}

termios LineWatch::Settings() const {
  termios tio{};
  tcgetattr(fd_, &tio);
  return tio;
}

int LineWatch::Exclusive() const {
  int flag = -1;
  return ioctl(fd_, TIOCGEXCL, &flag) == 0 ? flag : -1;
}

bool SameSettings(const termios& a, const termios& b) {
  // Compared field by field, since the struct may hold padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool LockFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // A lock won here ends with the close below, so asking leaves none behind.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}
