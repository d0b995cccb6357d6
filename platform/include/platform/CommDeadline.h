// When a read or a write on a port must end under its COMMTIMEOUTS, counted as Windows counts
// them: the call's whole budget (multiplier x bytes + constant ms, none when both are 0) and, once
// a byte has come, the longest gap between bytes. The local port and the device server's line
// both count with these, so a line behaves the same wherever it is.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Deadline.h"

namespace commdeadline {

using Clock = Deadline::Clock;

// A call's whole budget for `count` bytes, in ms: `multiplier` x count + `constant` (0: none).
inline std::uint64_t BudgetMs(std::uint32_t multiplier, std::uint32_t constant,
                              std::uint32_t count) {
  return std::uint64_t{multiplier} * count + constant;
}

// That budget as a time from `start`; none when it is 0, and none when it runs past what the
// clock can count (MAXDWORD a byte is "for ever" in practice).
inline Deadline Total(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t count,
                      Clock::time_point start) {
  constexpr std::uint64_t kForever = std::uint64_t{1} << 40;  // about 35 years
  const std::uint64_t ms = BudgetMs(multiplier, constant, count);
  if (ms == 0 || ms >= kForever) return Deadline::Never();
  return Deadline(start + std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

// When a read that began with the budget `total` must end, `got` bytes in, the last at `lastByte`;
// a gap counts only once a byte has come, and only when `intervalMs` is not 0.
inline Deadline ForRead(const Deadline& total, std::uint32_t intervalMs, std::uint32_t got,
                        Clock::time_point lastByte) {
  if (got == 0 || intervalMs == 0) return total;
  return Earliest(total, Deadline(lastByte + std::chrono::milliseconds(intervalMs)));
}

}  // namespace commdeadline
