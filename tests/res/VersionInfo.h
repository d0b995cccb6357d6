// The version resource: a tree of nodes, each wLength, wValueLength, wType, a UTF-16 key, the
// value and the children, every part starting on a DWORD boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace restest {

struct VersionNode {
  std::u16string key;
  uint16_t type = 0;         // 1 text, 0 binary
  uint16_t valueLength = 0;  // in UTF-16 units for text, in bytes for binary
  std::vector<uint8_t> value;
  std::vector<VersionNode> children;

  const VersionNode* child(const std::u16string& childKey) const;
  // A text value up to its terminating zero; throws if the value holds none.
  std::u16string text() const;
};

VersionNode parseVersionInfo(const std::vector<uint8_t>& data);

// VS_FIXEDFILEINFO, the value of the root node.
struct FixedFileInfo {
  uint32_t signature = 0;
  uint32_t structVersion = 0;
  uint32_t fileVersionMS = 0, fileVersionLS = 0;
  uint32_t productVersionMS = 0, productVersionLS = 0;
  uint32_t fileFlagsMask = 0, fileFlags = 0;
  uint32_t fileOS = 0, fileType = 0, fileSubtype = 0;
  uint32_t fileDateMS = 0, fileDateLS = 0;
};

FixedFileInfo parseFixedFileInfo(const std::vector<uint8_t>& value);

}  // namespace restest
