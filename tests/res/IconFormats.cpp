/*
 * Decodes the group directory and image header of icon resources, and cuts an .ico file into its
 * separate images. Each function works on its own byte vector through ByteReader, so truncated
 * input throws FormatError.
 */
#include "IconFormats.h"

#include "ByteReader.h"

namespace restest {

namespace {

// Adding 31 before dividing rounds a row up to whole 32-bit units: 33 pixels at 1 bit give 64 / 32
// * 4 = 8 bytes.
std::size_t rowBytes(std::size_t width, std::size_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace

GroupIcon parseGroupIcon(const std::vector<uint8_t>& data) {
  ByteReader in(data);
  GroupIcon g;
  g.reserved = in.u16();
  g.type = in.u16();
  const uint16_t count = in.u16();
  for (uint16_t i = 0; i < count; ++i) {
    GroupIconEntry e;  // GRPICONDIRENTRY: 14 bytes, packed
    e.width = in.u8();
    e.height = in.u8();
    e.colorCount = in.u8();
    e.reserved = in.u8();
    e.planes = in.u16();
    e.bitCount = in.u16();
    e.bytesInRes = in.u32();
    e.id = in.u16();
    g.entries.push_back(e);
  }
  if (!in.atEnd()) {
    throw FormatError("group icon directory longer than its " + std::to_string(count) + " entries");
  }
  return g;
}

IconImage parseIconImage(const std::vector<uint8_t>& data) {
  ByteReader in(data);
  IconImage img;
  img.headerSize = in.u32();
  // Read as signed, so that a negative size is caught by the range check below, before the values
  // are converted to size_t.
  img.width = static_cast<int32_t>(in.u32());
  img.height = static_cast<int32_t>(in.u32());
  img.planes = in.u16();
  img.bitCount = in.u16();
  img.compression = in.u32();
  if (img.width <= 0 || img.height <= 0 || img.width > 256 || img.height > 512) {
    throw FormatError("icon image of " + std::to_string(img.width) + " x " +
                      std::to_string(img.height));
  }
  const auto w = static_cast<std::size_t>(img.width);
  const auto h = static_cast<std::size_t>(img.height) / 2;
  const std::size_t paletteEntries = img.bitCount <= 8 ? (std::size_t{1} << img.bitCount) : 0;
  // A 32 x 64 header with 4 bits per pixel and headerSize 40 gives 40 + 4 * 16 + 16 * 32 + 4 * 32
  // = 744. The sum is only stored here, not compared with data.size().
  img.expectedSize =
      img.headerSize + 4 * paletteEntries + rowBytes(w, img.bitCount) * h + rowBytes(w, 1) * h;
  return img;
}

std::vector<std::vector<uint8_t>> icoFileImages(const std::vector<uint8_t>& file) {
  ByteReader dir(file);
  dir.u16();  // reserved
  if (dir.u16() != 1) {
    throw FormatError("not an .ico file");
  }
  const uint16_t count = dir.u16();
  std::vector<std::vector<uint8_t>> images;
  for (uint16_t i = 0; i < count; ++i) {
    dir.skip(8);  // width, height, colours, reserved, planes, bit count
    const uint32_t size = dir.u32();
    const uint32_t offset = dir.u32();
    // A second reader fetches the image, so dir stays at the next directory entry. An offset or
    // size beyond the file throws.
    ByteReader image(file);
    image.seek(offset);
    images.push_back(image.bytes(size));
  }
  return images;
}

}  // namespace restest
