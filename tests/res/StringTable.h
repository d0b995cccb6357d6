// An RT_STRING resource: one block of 16 strings, each a UTF-16 length and that many units.
// Block n (counting from 1) holds the strings with ids (n - 1) * 16 to n * 16 - 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace restest {

using StringBlock = std::array<std::u16string, 16>;

StringBlock parseStringBlock(const std::vector<uint8_t>& data);

inline uint16_t stringBlockId(uint16_t stringId) {
  return static_cast<uint16_t>(stringId / 16 + 1);
}

}  // namespace restest
