/*
 * Plays the peer on the master side of a pseudo-terminal and watches the line through a slave
 * descriptor of its own. Send and the Receive methods use the master; Settings, Apply and the
 * queue checks use the slave. Settings and queued input belong to the terminal, not to one
 * descriptor, so the slave held here shows what another opening of the path has set or not yet
 * read.
 */
#include "PtyLine.h"

#include "Deadline.h"
#include "PtyEnds.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

PtyLine::PtyLine() {
  PtyEnds ends = OpenPty(false, O_NONBLOCK);
  master_ = ends.master;
  slave_ = ends.slave;
  path_ = std::move(ends.path);
}

PtyLine::~PtyLine() {
  ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

termios PtyLine::Settings() const {
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) throw std::runtime_error("tcgetattr");
  return tio;
}

void PtyLine::Apply(const termios& tio) const {
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) throw std::runtime_error("tcsetattr");
}

void PtyLine::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take just part of the bytes; done marks where the next one goes on, and a call
    // broken by a signal is repeated.
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the master side failed");
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> PtyLine::Receive(std::chrono::milliseconds quiet) const {
  std::vector<std::uint8_t> got;
  pollfd p{master_, POLLIN, 0};
  // The quiet time starts anew after each chunk, so a steady stream is read for longer than
  // `quiet`. A hang-up with no data left ends the loop as well.
  while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0 && (p.revents & POLLIN) != 0) {
    std::uint8_t chunk[4096];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

std::vector<std::uint8_t> PtyLine::ReceiveFirst(std::chrono::milliseconds limit,
                                                std::chrono::milliseconds quiet) const {
  pollfd p{master_, POLLIN, 0};
  // This poll takes no bytes, so Receive still finds the first one.
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0 || (p.revents & POLLIN) == 0) return {};
  return Receive(quiet);
}

bool PtyLine::WaitInputQueued(std::chrono::milliseconds limit) const {
  pollfd p{slave_, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN) != 0;
}

std::size_t PtyLine::InputQueued() const {
  int queued = 0;
  if (::ioctl(slave_, FIONREAD, &queued) != 0 || queued < 0) {
    throw std::runtime_error("FIONREAD on the pty's slave failed");
  }
  return static_cast<std::size_t>(queued);
}

bool PtyLine::WaitInputQueued(std::size_t count, std::chrono::milliseconds limit) const {
  // Needs exactly `count`: with more bytes queued it waits on and returns false at the limit.
  return WaitUntil([&] { return InputQueued() == count; }, limit, std::chrono::milliseconds(1));
}

bool PtyLine::WaitInputTaken(std::chrono::milliseconds limit) const {
  int queued = -1;
  WaitUntil(
      [&] {
        // A pty hands the master's bytes to the slave's queue later, from a work queue; poll() on
        // an empty queue waits for that hand-over, so that an empty queue means read, not yet come.
        pollfd p{slave_, POLLIN, 0};
        ::poll(&p, 1, 0);
        // A failed query gives -1, which ends the wait at once and makes the result false, as
        // nothing is known about the queue.
        if (::ioctl(slave_, FIONREAD, &queued) != 0) queued = -1;
        return queued <= 0;
      },
      limit, std::chrono::milliseconds(1));
  return queued == 0;
}

void PtyLine::HangUp() {
  ::close(master_);
  // Keeps the destructor from closing the number again, which by then may belong to another file.
  master_ = -1;
}
