/*
 * Drives a terminal through one non-blocking descriptor that the object owns from constructor to
 * destructor. Writes are repeated until all bytes are accepted, and reads wait in poll against a
 * deadline. Exchange joins the two into a request and its reply.
 */
#include "SimClient.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Reads errno, so it has to be called right after the call that failed.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

SimClient::SimClient(const std::string& path, speed_t speed)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) Fail("open " + path);
  SetSpeed(speed);
  ::tcflush(fd_, TCIOFLUSH);
}

SimClient::~SimClient() { ::close(fd_); }

// Starts from the current settings, since cfmakeraw changes only some of them. TCSANOW applies the
// speed at once, without waiting for output to drain.
void SimClient::SetSpeed(speed_t speed) {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) Fail("tcsetattr");
}

void SimClient::Send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // May accept only part of the bytes, or none with EAGAIN when the terminal is full; the loop
    // goes on from `done`.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      Fail("write");
    }
  }
}

// Each read moves the quiet deadline on, while the overall limit stays fixed. A silent line gives
// an empty result after `quiet`.
Bytes SimClient::ReadUntilQuiet(milliseconds quiet, milliseconds limit) {
  Bytes bytes;
  const auto end = Clock::now() + limit;
  auto quietUntil = Clock::now() + quiet;
  while (Clock::now() < end && Clock::now() < quietUntil) {
    pollfd fd{fd_, POLLIN, 0};
    const Deadline deadline(quietUntil < end ? quietUntil : end);
    if (::poll(&fd, 1, deadline.LeftMs()) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
      quietUntil = Clock::now() + quiet;
    }
  }
  return bytes;
}

std::vector<Arrival> SimClient::ReadTimed(std::size_t count, milliseconds limit) {
  std::vector<Arrival> arrivals;
  const Deadline deadline(limit);
  while (arrivals.size() < count && !deadline.Passed()) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, deadline.LeftMs()) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(fd_, buffer, count - arrivals.size());
    // One stamp serves all the bytes of a single read.
    const auto at = Clock::now();
    for (ssize_t i = 0; i < n; ++i) arrivals.push_back({buffer[i], at});
  }
  return arrivals;
}

Bytes SimClient::Exchange(const Bytes& request) {
  Send(request);
  return ReadUntilQuiet();
}
