// The resources of a program as (type, name, language, bytes), read either from a compiled .res
// file or from the resource section of a linked Windows executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteReader.h"

namespace restest {

// Resource type numbers of Windows.
enum ResType : uint16_t {
  kRtIcon = 3,
  kRtDialog = 5,
  kRtString = 6,
  kRtGroupIcon = 14,
  kRtVersion = 16,
};

struct ResourceEntry {
  SzOrOrd type;
  SzOrOrd name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

// A .res file: a run of RESOURCEHEADER records, each followed by its data, all DWORD-aligned;
// the first record is the empty one that marks the format.
std::vector<ResourceEntry> readResFile(const std::vector<uint8_t>& file);

// The resource directory tree (type / name / language) of a PE32 or PE32+ image's .rsrc data.
std::vector<ResourceEntry> readPeResources(const std::vector<uint8_t>& image);

std::vector<uint8_t> readWholeFile(const std::string& path);

}  // namespace restest
