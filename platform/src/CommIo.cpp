// ReadFile and WriteFile with the handle's COMMTIMEOUTS. They wait in poll(), never spin, and a
// time-out is no failure: the call succeeds with what got through, as on Windows.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "Emulated.h"
#include "PortRecord.h"
#include "platform/CommDeadline.h"
#include "platform/win32_posix.h"

using win32posix::Fail;
using win32posix::PortOf;
using win32posix::PortRecord;

namespace {

using commdeadline::Clock;

// Waits until `fd` is ready for `events` or the deadline passes; false with errno on failure.
// A hang-up or error counts as ready: the next read or write tells what it is.
bool WaitFor(int fd, short events, Deadline deadline) {
  pollfd p{fd, events, 0};
  const int r = ::poll(&p, 1, deadline.End() ? deadline.LeftMs() : -1);
  return r >= 0 || errno == EINTR;
}

// The checks ReadFile and WriteFile begin with; *done is 0 after them. The port to transfer on, or
// nullptr when the call ends here with `result`: TRUE for nothing to transfer, else a failure.
PortRecord* StartTransfer(HANDLE h, const void* bytes, DWORD count, LPDWORD done,
                          const void* overlapped, BOOL& result) {
  if (done != nullptr) *done = 0;
  PortRecord* port = PortOf(h);
  if (port == nullptr) return nullptr;
  if (!win32posix::IsEmulatedTransfer(overlapped)) {
    result = Fail(ERROR_INVALID_PARAMETER);
  } else if (done == nullptr) {
    result = Fail(EINVAL);
  } else if (count == 0) {
    result = TRUE;
  } else if (bytes == nullptr) {
    result = Fail(EFAULT);
  } else {
    return port;
  }
  return nullptr;
}

// A failed transfer still tells how many bytes got through before it failed: a line hung up
// after the reply's first bytes has delivered them all the same.
BOOL FailTransfer(LPDWORD done, DWORD got, int err) {
  if (done != nullptr) *done = got;
  return Fail(err);
}

}  // namespace

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD done, void* overlapped) {
  BOOL result = FALSE;
  PortRecord* port = StartTransfer(h, buffer, count, done, overlapped, result);
  if (port == nullptr) return result;

  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // The whole call's budget, and the longest gap once a byte has come (0: none).
  const COMMTIMEOUTS& t = port->timeouts;
  const Deadline total = commdeadline::Total(t.ReadTotalTimeoutMultiplier,
                                             t.ReadTotalTimeoutConstant, count, Clock::now());
  DWORD got = 0;
  Clock::time_point lastByte{};
  for (;;) {
    const ssize_t n = ::read(port->fd, bytes + got, count - got);
    if (n > 0) {
      got += static_cast<DWORD>(n);
      lastByte = Clock::now();
      if (got == count) break;
      continue;
    }
    if (n == 0) {
      // The end of a plain file; on a terminal (which answers an empty line with EAGAIN) the
      // line was hung up, and that is a failure of the device.
      if (port->terminal) return FailTransfer(done, got, EIO);
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FailTransfer(done, got, errno);

    const Deadline deadline = commdeadline::ForRead(total, t.ReadIntervalTimeout, got, lastByte);
    if (deadline.Passed()) break;
    if (!WaitFor(port->fd, POLLIN, deadline)) return FailTransfer(done, got, errno);
  }
  *done = got;
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID data, DWORD count, LPDWORD done, void* overlapped) {
  BOOL result = FALSE;
  PortRecord* port = StartTransfer(h, data, count, done, overlapped, result);
  if (port == nullptr) return result;

  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const COMMTIMEOUTS& t = port->timeouts;
  const Deadline deadline = commdeadline::Total(t.WriteTotalTimeoutMultiplier,
                                                t.WriteTotalTimeoutConstant, count, Clock::now());
  DWORD sent = 0;
  while (sent < count) {
    const ssize_t n = ::write(port->fd, bytes + sent, count - sent);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FailTransfer(done, sent, errno);
    // The line's buffer is full: wait for room while the write budget lasts.
    if (deadline.Passed()) break;
    if (!WaitFor(port->fd, POLLOUT, deadline)) return FailTransfer(done, sent, errno);
  }
  *done = sent;
  return TRUE;
}
