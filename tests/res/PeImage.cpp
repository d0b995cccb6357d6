/*
 * Walks the headers of a PE file once, in the constructor, and keeps the version fields, data
 * directories and section table. The later lookups use that section table to turn relative virtual
 * addresses into file offsets. The image is held by reference, so the vector must outlive the
 * object.
 */
#include "PeImage.h"

namespace restest {

PeImage::PeImage(const std::vector<uint8_t>& image) : image_(image) {
  ByteReader in(image);
  if (in.u16() != 0x5A4D) {  // "MZ"
    throw FormatError("no MZ header");
  }
  in.seek(0x3C);
  const uint32_t peOffset = in.u32();
  in.seek(peOffset);
  if (in.u32() != 0x00004550) {  // "PE\0\0"
    throw FormatError("no PE signature");
  }
  in.u16();  // Machine
  const uint16_t sectionCount = in.u16();
  in.skip(8);  // TimeDateStamp, PointerToSymbolTable
  in.u32();    // NumberOfSymbols
  const uint16_t optionalSize = in.u16();
  in.u16();  // Characteristics
  const std::size_t optional = in.pos();
  const uint16_t magic = in.u16();
  if (magic != 0x10B && magic != 0x20B) {
    throw FormatError("unknown optional header magic " + std::to_string(magic));
  }
  is64_ = magic == 0x20B;
  // The same offsets in both forms: PE32's BaseOfData makes up for PE32+'s wider ImageBase.
  in.seek(optional + 40);
  osVersion_.major = in.u16();
  osVersion_.minor = in.u16();
  in.skip(4);  // image version
  subsystemVersion_.major = in.u16();
  subsystemVersion_.minor = in.u16();
  in.seek(optional + 68);
  subsystem_ = in.u16();

  // PE32+ stores the four stack and heap sizes in 8 bytes instead of 4, which moves the table 16
  // bytes further. The entry count is the 4 bytes just before it, so reading the count leaves the
  // reader at the first entry.
  const std::size_t directoryTable = optional + (is64_ ? 112u : 96u);
  in.seek(directoryTable - 4);
  const uint32_t directoryCount = in.u32();
  if (directoryCount > 16) {
    throw FormatError("a data directory of " + std::to_string(directoryCount) + " entries");
  }
  for (uint32_t i = 0; i < directoryCount; ++i) {
    PeDirectory d;
    d.rva = in.u32();
    d.size = in.u32();
    directories_.push_back(d);
  }

  // The section table follows the optional header's declared size, not the last directory read, as
  // the number of directories varies.
  in.seek(optional + optionalSize);
  for (uint16_t i = 0; i < sectionCount; ++i) {
    in.skip(8);  // Name
    PeSection s;
    s.virtualSize = in.u32();
    s.virtualAddress = in.u32();
    s.rawSize = in.u32();
    s.rawPointer = in.u32();
    in.skip(16);  // relocations, line numbers, characteristics
    sections_.push_back(s);
  }
}

PeDirectory PeImage::directory(unsigned index) const {
  return index < directories_.size() ? directories_[index] : PeDirectory{};
}

std::size_t PeImage::fileOffset(uint32_t rva, uint32_t size) const {
  for (const PeSection& s : sections_) {
    // The first test keeps the subtraction from wrapping. rawSize is the limit, since addresses
    // beyond it have no bytes in the file. With virtualAddress 0x1000, rawSize 0x200 and
    // rawPointer 0x400, rva 0x1010 maps to 0x410, and at most 0x1F0 bytes may be asked for there.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) {
      const uint32_t into = rva - s.virtualAddress;
      if (size > s.rawSize - into) {
        break;
      }
      return std::size_t{s.rawPointer} + into;
    }
  }
  throw FormatError("address " + std::to_string(rva) + " (+" + std::to_string(size) +
                    ") lies in no section's file data");
}

std::string PeImage::stringAt(uint32_t rva) const {
  ByteReader in(image_);
  // Only the first byte is checked against a section; a missing terminator ends in FormatError at
  // the end of the image.
  in.seek(fileOffset(rva, 1));
  std::string out;
  for (uint8_t c = in.u8(); c != 0; c = in.u8()) {
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace restest
