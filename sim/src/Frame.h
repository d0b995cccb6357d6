// The register's frame: 00, size (bytes after it), net number, command, data, checksum.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

constexpr std::uint8_t kFrameStart = 0x00;
// Net number, command and checksum: the least a size byte can announce.
constexpr std::uint8_t kMinFrameSize = 3;

// Sum of the bytes modulo 256.
std::uint8_t Checksum(const std::uint8_t* begin, const std::uint8_t* end);

// A whole frame; the size byte wraps modulo 256 for more than 252 data bytes.
std::vector<std::uint8_t> BuildFrame(std::uint8_t net, std::uint8_t command,
                                     const std::vector<std::uint8_t>& data);

// A request that passed the frame checks, split into its fields.
struct Request {
  std::uint8_t net = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
};

}  // namespace sim
