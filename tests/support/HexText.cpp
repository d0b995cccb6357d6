/*
 * Formats bytes and 32-bit values as upper-case hex, with a space before each byte but the first.
 */
#include "HexText.h"

#include <cstdio>

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // A space, two digits and the closing null.
  char cell[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", byte);
    text += cell;
  }
  return text;
}

std::string Hex(const std::string& bytes) {
  return Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}
