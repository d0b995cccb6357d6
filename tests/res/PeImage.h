// The headers of a linked Windows program (PE32 or PE32+): the fields the checks read, the data
// directories, and the map from relative virtual addresses to file offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteReader.h"

namespace restest {

struct PeSection {
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
  uint32_t rawPointer = 0;
};

struct PeDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
  bool empty() const { return rva == 0 || size == 0; }
};

// Data directory numbers.
enum PeDirectoryIndex : unsigned {
  kDirImport = 1,
  kDirResource = 2,
  kDirDelayImport = 13,
};

struct VersionPair {
  uint16_t major = 0;
  uint16_t minor = 0;
};

class PeImage {
 public:
  // Reads the headers; throws FormatError when they are not those of a PE image.
  explicit PeImage(const std::vector<uint8_t>& image);

  bool is64() const { return is64_; }
  uint16_t subsystem() const { return subsystem_; }
  VersionPair osVersion() const { return osVersion_; }
  VersionPair subsystemVersion() const { return subsystemVersion_; }

  // The directory's entry, empty when the image has none.
  PeDirectory directory(unsigned index) const;
  // The file offset of `size` bytes at relative virtual address `rva`.
  std::size_t fileOffset(uint32_t rva, uint32_t size) const;
  // The zero-terminated 8-bit string at `rva`.
  std::string stringAt(uint32_t rva) const;

  const std::vector<uint8_t>& bytes() const { return image_; }

 private:
  const std::vector<uint8_t>& image_;
  bool is64_ = false;
  uint16_t subsystem_ = 0;
  VersionPair osVersion_;
  VersionPair subsystemVersion_;
  std::vector<PeDirectory> directories_;
  std::vector<PeSection> sections_;
};

}  // namespace restest
