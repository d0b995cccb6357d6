// The far end of a line served in the same process (InProcessLine.h): a register, a script, a
// fuzzer's bytes. Nothing here waits: time on such a line is what the peer says it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LinePeer {
 public:
  virtual ~LinePeer() = default;

  // The bytes this end wrote, at the line speed it had set.
  virtual void Receive(const std::vector<std::uint8_t>& bytes, std::uint32_t baud) = 0;
  // Up to `max` of the bytes that reach this end within `totalMs` (the read's time-out), and
  // none after a pause longer than `intervalMs` between two of them (0: no such limit); fewer
  // when no more come in that time.
  virtual std::vector<std::uint8_t> Send(std::size_t max, std::uint32_t totalMs,
                                         std::uint32_t intervalMs) = 0;
  // This end threw away what had reached it and was not read yet.
  virtual void Discard() = 0;
};
