/*
 * Reads integers, byte runs and strings from a window of a byte vector, moving one position
 * forward as it goes. The multi-byte and string reads are built on u8, u16, u32 and bytes, which
 * call need() before touching the data, so running out throws FormatError. The vector is held by
 * reference and must outlive the reader.
 */
#include "ByteReader.h"

namespace restest {

// Checking both bounds here establishes begin_ <= pos_ <= end_ <= data.size(), which the later
// subtractions and indexing rely on.
ByteReader::ByteReader(const std::vector<uint8_t>& data, std::size_t begin, std::size_t end)
    : data_(data), begin_(begin), pos_(begin), end_(end) {
  if (begin > end || end > data.size()) {
    throw FormatError("range [" + std::to_string(begin) + ", " + std::to_string(end) +
                      ") lies outside " + std::to_string(data.size()) + " bytes");
  }
}

ByteReader::ByteReader(const std::vector<uint8_t>& data) : ByteReader(data, 0, data.size()) {}

void ByteReader::need(std::size_t count) const {
  // Comparing with what is left avoids pos_ + count, which could wrap for a huge count.
  if (count > end_ - pos_) {
    throw FormatError("read of " + std::to_string(count) + " bytes at offset " +
                      std::to_string(pos_) + " passes the end at " + std::to_string(end_));
  }
}

uint8_t ByteReader::u8() {
  need(1);
  return data_[pos_++];
}

uint16_t ByteReader::u16() {
  need(2);
  auto value = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return value;
}

uint32_t ByteReader::u32() {
  need(4);
  // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more would
  // shift into the sign bit.
  uint32_t value = static_cast<uint32_t>(data_[pos_]) |
                   (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                   (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                   (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return value;
}

int16_t ByteReader::i16() { return static_cast<int16_t>(u16()); }

std::vector<uint8_t> ByteReader::bytes(std::size_t count) {
  need(count);
  std::vector<uint8_t> out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                           data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
  pos_ += count;
  return out;
}

std::u16string ByteReader::wstr() {
  std::u16string out;
  for (char16_t c = u16(); c != 0; c = u16()) {
    out += c;
  }
  return out;
}

SzOrOrd ByteReader::szOrOrd() {
  // The first unit decides the form: FFFF 0010 is ordinal 16, a lone 0000 gives an empty name, and
  // any other value is already the name's first character.
  uint16_t first = u16();
  if (first == 0xFFFF) {
    return SzOrOrd::ofOrdinal(u16());
  }
  std::u16string name;
  for (char16_t c = first; c != 0; c = u16()) {
    name += c;
  }
  return SzOrOrd::ofName(std::move(name));
}

void ByteReader::align(std::size_t boundary) {
  // At position 6 with a boundary of 4, misalign is 2 and 2 bytes are skipped. Padding that would
  // pass the end throws.
  std::size_t misalign = pos_ % boundary;
  if (misalign != 0) {
    skip(boundary - misalign);
  }
}

void ByteReader::skip(std::size_t count) {
  need(count);
  pos_ += count;
}

void ByteReader::seek(std::size_t offset) {
  // An offset equal to end_ is accepted; the next read then throws.
  if (offset < begin_ || offset > end_) {
    throw FormatError("seek to " + std::to_string(offset) + " outside [" + std::to_string(begin_) +
                      ", " + std::to_string(end_) + "]");
  }
  pos_ = offset;
}

}  // namespace restest
