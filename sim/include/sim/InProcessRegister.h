// The virtual register without a pseudo-terminal or a thread, for a line served in the same
// process: the bytes a client writes go in with the line speed it set, the reply comes out as
// the client reads, each byte after its pause (a fault's delay, the wire's pace) counted against
// the time the read may wait instead of waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/VirtualRegister.h"

namespace sim {

class InProcessRegister {
 public:
  explicit InProcessRegister(RegisterConfig config = {});
  ~InProcessRegister();
  InProcessRegister(const InProcessRegister&) = delete;
  InProcessRegister& operator=(const InProcessRegister&) = delete;

  // Takes effect from the next request.
  void Configure(RegisterConfig config);
  // Bytes the client wrote at `speed`: each frame they complete is answered.
  void Receive(const std::vector<std::uint8_t>& bytes, unsigned speed);
  // Up to `max` reply bytes that come within `totalMs`, and none after a pause between two of
  // them longer than `intervalMs` (0: no such limit). A pause the read gives up on is that much
  // shorter for the next read.
  std::vector<std::uint8_t> Send(std::size_t max, unsigned totalMs, unsigned intervalMs);
  // The client threw away the reply bytes it had not read.
  void Discard();
  // Every request frame seen, in order.
  std::vector<ReceivedFrame> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
