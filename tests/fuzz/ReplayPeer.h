// The far end of the fuzzers' line: every read takes the next bytes of the fuzzer's input (fewer
// when it runs out: a time-out); writes go nowhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/LinePeer.h"

class ReplayPeer : public LinePeer {
 public:
  ReplayPeer(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  void Receive(const std::vector<std::uint8_t>&, std::uint32_t) override {}

  std::vector<std::uint8_t> Send(std::size_t max, std::uint32_t, std::uint32_t) override {
    const std::size_t n = std::min(max, size_ - read_);
    std::vector<std::uint8_t> bytes(bytes_ + read_, bytes_ + read_ + n);
    read_ += n;
    return bytes;
  }

  // Purging would throw away the replay: what the line brings after each request is the input's.
  void Discard() override {}

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t read_ = 0;
};
