/*
 * Serves one end of a pseudo-terminal from a background thread: Run() polls the master and feeds
 * what it reads to the assembler, and Handle() lets Respond() choose a reply that Send() writes
 * out with its pauses. Callers' threads meet the serving thread in Impl, where one mutex guards
 * the configuration, the request history and the counters. A pipe carries the stop: the destructor
 * writes a byte to it, and the serving thread's polls and timed waits watch its read end.
 */
#include "sim/VirtualRegister.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "FrameAssembler.h"
#include "PseudoTerminal.h"
#include "Respond.h"
#include "Transmission.h"
#include "UniqueFd.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
}  // namespace

struct VirtualRegister::Impl {
  Impl(RegisterConfig initial, std::size_t keep) : config(std::move(initial)), history(keep) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    stopRead = UniqueFd(fds[0]);
    stopWrite = UniqueFd(fds[1]);
  }

  void Run();
  void Handle(const AssembledFrame& frame);
  bool Send(const Transmission& tx, bool pace);
  bool WaitUntil(Clock::time_point deadline) const;
  bool WriteAll(const std::uint8_t* data, std::size_t count) const;
  bool Stopping() const;
  bool Echoing() const {
    std::lock_guard<std::mutex> lock(mutex);
    return config.echo;
  }
  std::chrono::milliseconds FrameSilence() const {
    std::lock_guard<std::mutex> lock(mutex);
    return config.frameSilence;
  }

  PseudoTerminal pty;
  UniqueFd stopRead;
  UniqueFd stopWrite;
  mutable std::mutex mutex;
  RegisterConfig config;  // guarded by mutex
  const std::size_t history;
  std::deque<ReceivedFrame> requests;  // guarded by mutex; at most `history`, the latest
  std::uint64_t seen = 0;              // guarded by mutex
  std::uint64_t bytesRead = 0;         // guarded by mutex
  std::uint64_t givenUp = 0;           // guarded by mutex
  FrameAssembler assembler;            // the serving thread's own
  std::thread thread;
};

// A poll with no timeout. The stop byte is not read out of the pipe, so once written it stays
// visible to every later check.
bool VirtualRegister::Impl::Stopping() const {
  pollfd fd{stopRead.Get(), POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

// Sleeps until the deadline; false when the register is being stopped meanwhile.
bool VirtualRegister::Impl::WaitUntil(Clock::time_point deadline) const {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return !Stopping();
    // Split for ppoll, which waits in finer steps than poll's milliseconds: 1500000000 ns left
    // gives 1 s and 500000000 ns. After a timeout or a signal the loop measures again.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(left.count() % 1000000000);
    pollfd fd{stopRead.Get(), POLLIN, 0};
    if (::ppoll(&fd, 1, &ts, nullptr) > 0) return false;
  }
}

// Copes with partial writes by moving on through the data. False means the stop came or the write
// failed, and part of the data may already be out.
bool VirtualRegister::Impl::WriteAll(const std::uint8_t* data, std::size_t count) const {
  while (count > 0) {
    const ssize_t n = ::write(pty.Master(), data, count);
    if (n > 0) {
      data += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The client is not reading: wait for room, or for the stop.
    pollfd fds[2] = {{pty.Master(), POLLOUT, 0}, {stopRead.Get(), POLLIN, 0}};
    // No timeout, so a client that does not read can hold the thread here until the stop. After a
    // signal revents is still 0 and the write is tried again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents != 0) return false;
  }
  return true;
}

bool VirtualRegister::Impl::Send(const Transmission& tx, bool pace) {
  const std::chrono::microseconds byteTime =
      pace ? ByteTime(pty.LineSpeed()) : std::chrono::microseconds{0};
  auto due = Clock::now();
  std::size_t i = 0;
  while (i < tx.bytes.size()) {
    // Added to the previous due time, not to the present, so a late write does not delay all that
    // follow. With a byte time of 1000 us and pauses 0, 0, 5000 the bytes are due at 1000, 2000
    // and 8000 us.
    due += tx.pauseBefore[i] + byteTime;
    if (!WaitUntil(due)) return false;
    // Bytes with no pause of their own go out in one write.
    std::size_t end = i + 1;
    while (!pace && end < tx.bytes.size() && tx.pauseBefore[end].count() == 0) ++end;
    if (!WriteAll(tx.bytes.data() + i, end - i)) return false;
    i = end;
  }
  return true;
}

void VirtualRegister::Impl::Handle(const AssembledFrame& frame) {
  // Read when the frame is complete: the speed the sender had set while sending it.
  const unsigned speed = pty.LineSpeed();
  std::optional<Transmission> tx;
  bool pace = false;
  {
    // Reply and record are made under one lock, from one state of the configuration. Sending waits
    // until the lock is released, since a paced reply takes time and would block the callers. The
    // request is in the history before the first byte of its reply goes out.
    std::lock_guard<std::mutex> lock(mutex);
    ReceivedFrame received{frame.bytes, speed, false};
    tx = Respond(config, frame, speed);
    received.answered = tx.has_value();
    pace = config.pace;
    ++seen;
    // With a history of 0 the size test below would hold for an empty deque, and pop_front on that
    // is undefined.
    if (history > 0) {
      if (requests.size() == history) requests.pop_front();
      requests.push_back(std::move(received));
    }
  }
  if (tx) Send(*tx, pace);
}

void VirtualRegister::Impl::Run() {
  Clock::time_point lastByte = Clock::now();
  std::uint8_t buffer[512];
  for (;;) {
    int timeout = -1;
    if (assembler.HasPending()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          lastByte + FrameSilence() - Clock::now());
      // The cast drops the fraction, so one is added to avoid waking early: 4.7 ms left becomes 4,
      // then 5. With nothing pending the timeout stays -1 and the poll waits for input or the
      // stop.
      timeout = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    pollfd fds[2] = {{pty.Master(), POLLIN, 0}, {stopRead.Get(), POLLIN, 0}};
    const int rc = ::poll(fds, 2, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
      if (n > 0) {
        // Released at the end of this block, because Echoing() locks the same mutex and it is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex);
        bytesRead += static_cast<std::uint64_t>(n);
      }
      if (n > 0 && Echoing()) {
        // A loopback answers nothing: it sends the bytes back as they come.
        WriteAll(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n > 0) {
        lastByte = Clock::now();
        for (const AssembledFrame& frame : assembler.Feed(buffer, static_cast<std::size_t>(n))) {
          Handle(frame);
        }
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Not expected while the register holds the slave open; do not spin on it.
      if (!WaitUntil(Clock::now() + std::chrono::milliseconds(10))) return;
    }
    // Only a poll that found the line quiet may give a frame up: after a slow reply, bytes can
    // be waiting unread although the last one read is long ago.
    if (rc == 0 && assembler.HasPending() && Clock::now() - lastByte >= FrameSilence()) {
      for (const AssembledFrame& frame : assembler.Flush()) Handle(frame);
      // Locked after the loop, since Handle() takes this mutex itself. One flush counts once,
      // however many frames it yields.
      std::lock_guard<std::mutex> lock(mutex);
      ++givenUp;
    }
  }
}

VirtualRegister::VirtualRegister(RegisterConfig config, std::size_t history)
    : impl_(std::make_unique<Impl>(std::move(config), history)) {
  // Started once Impl is complete. The thread holds a plain pointer to it, so Impl must outlive
  // the thread.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

VirtualRegister::~VirtualRegister() {
  const std::uint8_t stop = 1;
  while (::write(impl_->stopWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
  }
  // The join comes before impl_ is destroyed; the thread uses the descriptors and the mutex until
  // Run() returns.
  if (impl_->thread.joinable()) impl_->thread.join();
}

const std::string& VirtualRegister::SlavePath() const { return impl_->pty.SlavePath(); }

// A reply already being sent keeps its bytes and pacing; the next frame is answered from the new
// configuration.
void VirtualRegister::Configure(RegisterConfig config) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->config = std::move(config);
}

std::vector<ReceivedFrame> VirtualRegister::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return {impl_->requests.begin(), impl_->requests.end()};
}

TakenRequests VirtualRegister::TakeRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  TakenRequests taken;
  // Moved out and cleared under one lock, so no frame slips in between and gets lost. `seen` keeps
  // running: with a history of 2 and five frames received, two are returned and `seen` is 5.
  taken.frames.assign(std::make_move_iterator(impl_->requests.begin()),
                      std::make_move_iterator(impl_->requests.end()));
  taken.seen = impl_->seen;
  impl_->requests.clear();
  return taken;
}

std::uint64_t VirtualRegister::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->seen;
}

std::uint64_t VirtualRegister::BytesRead() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->bytesRead;
}

std::uint64_t VirtualRegister::FramesGivenUp() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->givenUp;
}

// Empties the history alone; RequestCount() goes on from where it was.
void VirtualRegister::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace sim
