/*
 * Turns the bytes of a .res file into a flat list of resources, in file order. One loop reads a
 * record's two sizes, its identifiers and fixed fields, then its data, and checks the position
 * against the stated header size before it takes the data. The leading marker record is verified
 * and left out of the result. Malformed input ends in a FormatError, never in a partial list.
 */
#include <fstream>
#include <iterator>

#include "Resources.h"

namespace restest {

std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw FormatError("cannot open " + path);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<ResourceEntry> readResFile(const std::vector<uint8_t>& file) {
  ByteReader in(file);
  std::vector<ResourceEntry> entries;
  bool first = true;
  while (!in.atEnd()) {
    const std::size_t start = in.pos();
    const uint32_t dataSize = in.u32();
    const uint32_t headerSize = in.u32();
    // 16 is the least a header can need here: two sizes and two ordinals, 8 + 4 + 4. The upper
    // bound counts from the record's start, because the size includes the size fields.
    if (headerSize < 16 || headerSize > in.end() - start) {
      throw FormatError("header size " + std::to_string(headerSize) + " at offset " +
                        std::to_string(start));
    }
    ResourceEntry entry;
    entry.type = in.szOrOrd();
    entry.name = in.szOrOrd();
    in.align(4);
    in.u32();  // DataVersion
    in.u16();  // MemoryFlags
    entry.language = in.u16();
    in.u32();  // Version
    in.u32();  // Characteristics
    if (in.pos() != start + headerSize) {
      throw FormatError("header at offset " + std::to_string(start) + " says " +
                        std::to_string(headerSize) + " bytes but holds " +
                        std::to_string(in.pos() - start));
    }
    entry.data = in.bytes(dataSize);
    // A file may stop right after its last data, without padding.
    if (in.remaining() > 0) {
      in.align(4);
    }
    if (first) {
      // The marker record: no data, type and name both ordinal 0.
      if (dataSize != 0 || entry.type != SzOrOrd::ofOrdinal(0) ||
          entry.name != SzOrOrd::ofOrdinal(0)) {
        throw FormatError("the file does not begin with the empty .res marker record");
      }
      first = false;
      continue;
    }
    entries.push_back(std::move(entry));
  }
  if (first) {
    throw FormatError("empty file");
  }
  return entries;
}

}  // namespace restest
