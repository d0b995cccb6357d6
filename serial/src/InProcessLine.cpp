/*
 * Serves a serial line from an object in the same process: a write goes to the peer's Receive, and
 * a read is filled from what its Send returns. The settings are only stored here, but they matter
 * to transfers: the baud rate last set goes with each write, and the time-outs last set bound each
 * read.
 */
#include "serial/InProcessLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/CommDeadline.h"
#include "serial/LinePolicy.h"

// The members not named here stay zero, so GetState has a full answer before any SetState: 9600
// baud, 8 data bits, no parity, one stop bit.
InProcessLine::InProcessLine(LinePeer& peer) : peer_(peer), dcb_(), timeouts_() {
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = CBR_9600;
  dcb_.ByteSize = 8;
  dcb_.fBinary = TRUE;
}

bool InProcessLine::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (count == 0) return true;
  // The whole read's time-out, as the system counts it for a read of `count` bytes.
  const std::uint64_t budget = commdeadline::BudgetMs(timeouts_.ReadTotalTimeoutMultiplier,
                                                      timeouts_.ReadTotalTimeoutConstant, count);
  // The budget is counted in 64 bits and capped, since a plain cast would wrap a huge wait into a
  // short one.
  const auto totalMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(budget, UINT32_MAX));
  const std::vector<std::uint8_t> came = peer_.Send(count, totalMs, timeouts_.ReadIntervalTimeout);
  // With count 10 and 4 bytes from the peer, done is 4 and the call still succeeds; more than
  // count is never copied.
  done = static_cast<std::uint32_t>(came.size() < count ? came.size() : count);
  if (done > 0) std::memcpy(buffer, came.data(), done);
  return true;
}

bool InProcessLine::Write(const void* data, std::uint32_t count, std::uint32_t& done) {
  done = count;
  if (count == 0) return true;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  peer_.Receive(std::vector<std::uint8_t>(bytes, bytes + count), dcb_.BaudRate);
  return true;
}

bool InProcessLine::GetState(DCB& dcb) {
  dcb = dcb_;
  return true;
}

bool InProcessLine::SetState(DCB& dcb) {
  // A refused state leaves the stored one as it was.
  if (!IsAcceptedLine(dcb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  dcb_ = dcb;
  return true;
}

bool InProcessLine::GetTimeouts(COMMTIMEOUTS& timeouts) {
  timeouts = timeouts_;
  return true;
}

bool InProcessLine::SetTimeouts(COMMTIMEOUTS& timeouts) {
  timeouts_ = timeouts;
  return true;
}

bool InProcessLine::Purge(std::uint32_t flags) {
  if ((flags & PURGE_RXCLEAR) != 0) peer_.Discard();
  return true;
}

bool InProcessLine::Escape(std::uint32_t func) {
  // The known functions are accepted without any effect on the peer.
  if (func >= SETXOFF && func <= CLRBREAK) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool InProcessLine::LineErrors(std::uint32_t&) { return false; }
