// Cuts request frames out of the bytes the line brings, noise and broken frames included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

struct AssembledFrame {
  std::vector<std::uint8_t> bytes;  // start byte to checksum
  bool checksumOk = false;
};

class FrameAssembler {
 public:
  // Takes the bytes as they arrived; returns the frames they complete, in order.
  std::vector<AssembledFrame> Feed(const std::uint8_t* bytes, std::size_t count);
  // The line has gone quiet: a frame still waiting for bytes will not get them. Whole frames
  // hidden in the pending bytes are still taken out; everything else is dropped.
  std::vector<AssembledFrame> Flush();
  // Bytes of a frame that is not complete yet.
  bool HasPending() const { return !pending_.empty(); }

 private:
  std::vector<AssembledFrame> Scan(bool flush);
  bool ValidFrameAt(std::size_t pos) const;
  std::size_t FirstValidFrameFrom(std::size_t pos) const;
  AssembledFrame Take(std::size_t count, bool ok) const;

  std::deque<std::uint8_t> pending_;
};

}  // namespace sim
