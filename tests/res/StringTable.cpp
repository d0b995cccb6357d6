#include "StringTable.h"

#include "ByteReader.h"

namespace restest {

StringBlock parseStringBlock(const std::vector<uint8_t>& data) {
  ByteReader in(data);
  StringBlock block;
  for (std::u16string& s : block) {
    const uint16_t length = in.u16();
    for (uint16_t i = 0; i < length; ++i) {
      s += static_cast<char16_t>(in.u16());
    }
  }
  // A block may be padded to a DWORD, never more.
  if (in.remaining() >= 4) {
    throw FormatError(std::to_string(in.remaining()) + " bytes after the 16 strings");
  }
  return block;
}

}  // namespace restest
