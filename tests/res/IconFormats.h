// The icon formats: the group directory (RT_GROUP_ICON) that lists the images of one icon, the
// image itself (RT_ICON: a BITMAPINFOHEADER, palette, colour bitmap and mask) and the .ico file.
#pragma once

#include <cstdint>
#include <vector>

namespace restest {

struct GroupIconEntry {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint8_t reserved = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInRes = 0;
  uint16_t id = 0;  // the RT_ICON resource holding the image
};

struct GroupIcon {
  uint16_t reserved = 0;
  uint16_t type = 0;  // 1 for icons
  std::vector<GroupIconEntry> entries;
};

GroupIcon parseGroupIcon(const std::vector<uint8_t>& data);

struct IconImage {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // twice the icon's height: the colour bitmap and the mask
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  // What a headerSize-byte header, a full palette, the colour rows and the 1-bpp mask rows,
  // each row padded to a DWORD, add up to.
  std::size_t expectedSize = 0;
};

IconImage parseIconImage(const std::vector<uint8_t>& data);

// The images of an .ico file in directory order, each as the bytes that RT_ICON stores.
std::vector<std::vector<uint8_t>> icoFileImages(const std::vector<uint8_t>& file);

}  // namespace restest
