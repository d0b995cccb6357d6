#include "FrameAssembler.h"

#include "Frame.h"

namespace sim {

std::vector<AssembledFrame> FrameAssembler::Feed(const std::uint8_t* bytes, std::size_t count) {
  pending_.insert(pending_.end(), bytes, bytes + count);
  return Scan(false);
}

std::vector<AssembledFrame> FrameAssembler::Flush() { return Scan(true); }

bool FrameAssembler::ValidFrameAt(std::size_t pos) const {
  if (pos + 2 > pending_.size() || pending_[pos] != kFrameStart) return false;
  const std::size_t size = pending_[pos + 1];
  if (size < kMinFrameSize || pos + 2 + size > pending_.size()) return false;
  unsigned sum = 0;
  for (std::size_t i = pos + 2; i < pos + 1 + size; ++i) sum += pending_[i];
  return static_cast<std::uint8_t>(sum & 0xFFu) == pending_[pos + 1 + size];
}

// Where a whole, well-formed frame starts at or after pos; the pending size when there is none.
std::size_t FrameAssembler::FirstValidFrameFrom(std::size_t pos) const {
  for (; pos < pending_.size(); ++pos) {
    if (ValidFrameAt(pos)) return pos;
  }
  return pending_.size();
}

AssembledFrame FrameAssembler::Take(std::size_t count, bool ok) const {
  AssembledFrame frame;
  frame.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  frame.checksumOk = ok;
  return frame;
}

std::vector<AssembledFrame> FrameAssembler::Scan(bool flush) {
  std::vector<AssembledFrame> frames;
  for (;;) {
    // Whatever does not begin with the start byte cannot be a request.
    while (!pending_.empty() && pending_.front() != kFrameStart) pending_.pop_front();
    if (pending_.size() < 2) {
      if (flush) pending_.clear();
      return frames;
    }
    const std::size_t size = pending_[1];
    if (size < kMinFrameSize) {
      // No room for net number, command and checksum: this start byte was noise.
      pending_.pop_front();
      continue;
    }
    const std::size_t total = size + 2;
    if (pending_.size() >= total) {
      if (ValidFrameAt(0)) {
        frames.push_back(Take(total, true));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
        continue;
      }
      frames.push_back(Take(total, false));
      // A noise byte that looked like a start can hide a good request behind it: resume at the
      // first whole frame inside, or else drop the broken frame as a whole.
      std::size_t next = FirstValidFrameFrom(1);
      if (next > total) next = total;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next));
      continue;
    }
    if (!flush) return frames;
    const std::size_t next = FirstValidFrameFrom(1);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next));
  }
}

}  // namespace sim
