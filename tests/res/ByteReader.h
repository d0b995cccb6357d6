// Bounds-checked little-endian reading of the binary resource formats. Every read past the end
// throws, so a truncated or mis-sized record fails the test instead of reading garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace restest {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A resource identifier: a number (the 0xFFFF form) or a UTF-16 name.
struct SzOrOrd {
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::u16string name;  // empty with isOrdinal == false: no value (a single 0x0000)

  static SzOrOrd ofOrdinal(uint16_t value) { return SzOrOrd{true, value, {}}; }
  static SzOrOrd ofName(std::u16string value) { return SzOrOrd{false, 0, std::move(value)}; }
  bool operator==(const SzOrOrd& other) const {
    return isOrdinal == other.isOrdinal && ordinal == other.ordinal && name == other.name;
  }
  bool operator!=(const SzOrOrd& other) const { return !(*this == other); }
};

class ByteReader {
 public:
  // Reads bytes [begin, end) of data; offsets reported by pos() are relative to data's start,
  // which is what the format's alignment rules refer to.
  ByteReader(const std::vector<uint8_t>& data, std::size_t begin, std::size_t end);
  explicit ByteReader(const std::vector<uint8_t>& data);

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int16_t i16();
  std::vector<uint8_t> bytes(std::size_t count);
  // A zero-terminated UTF-16 string.
  std::u16string wstr();
  // The sz_Or_Ord field: 0x0000 (none), 0xFFFF followed by an ordinal, or a string.
  SzOrOrd szOrOrd();
  // Skips to the next multiple of `boundary`, measured from the start of the data.
  void align(std::size_t boundary);
  void skip(std::size_t count);
  void seek(std::size_t offset);

  std::size_t pos() const { return pos_; }
  std::size_t end() const { return end_; }
  std::size_t remaining() const { return end_ - pos_; }
  bool atEnd() const { return pos_ == end_; }

 private:
  void need(std::size_t count) const;

  const std::vector<uint8_t>& data_;
  std::size_t begin_;
  std::size_t pos_;
  std::size_t end_;
};

}  // namespace restest
