/*
 * Opens a pseudo-terminal, sets it raw and keeps both ends, so bytes cross it unchanged. Send and
 * Receive work on the master, as the device's far end; Attributes asks the held slave, whose
 * settings are shared with other openings of SlavePath().
 */
#include "PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

PtyPeer::PtyPeer() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("slave open");
  termios raw{};
  tcgetattr(slave_, &raw);
  // In the default mode the terminal would echo what Send writes back to the master, where Receive
  // would take it for an answer.
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
}

PtyPeer::~PtyPeer() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtyPeer::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  // Goes on after a short write from where it stopped.
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pty write");
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> PtyPeer::Receive(std::chrono::milliseconds wait) {
  std::vector<std::uint8_t> got;
  pollfd p{master_, POLLIN, 0};
  // The wait starts anew before each chunk: silence for `wait` ends it, with an empty result if
  // nothing came.
  while (::poll(&p, 1, static_cast<int>(wait.count())) > 0 && (p.revents & POLLIN)) {
    std::uint8_t buf[512];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

termios PtyPeer::Attributes() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr");
  return t;
}
