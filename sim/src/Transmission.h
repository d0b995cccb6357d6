// The bytes of one reply as they go on the wire, each after its own pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace sim {

struct Transmission {
  std::vector<std::uint8_t> bytes;
  std::vector<std::chrono::microseconds> pauseBefore;  // one per byte

  void Append(std::uint8_t byte, std::chrono::microseconds pause = {}) {
    bytes.push_back(byte);
    pauseBefore.push_back(pause);
  }
};

}  // namespace sim
