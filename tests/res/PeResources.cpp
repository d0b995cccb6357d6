/*
 * Collects the resources of a PE image by walking its three-level directory tree, in directory
 * order. The type and name found on the way down are kept in one shared path, and each language
 * entry combines them with a copy of its data. Offsets inside the tree count from the start of the
 * resource directory, while the data itself is located by relative virtual address.
 */
#include "PeImage.h"
#include "Resources.h"

namespace restest {

namespace {

class ResourceTree {
 public:
  ResourceTree(const PeImage& pe, std::size_t base, std::size_t size)
      : image_(pe.bytes()), pe_(pe), base_(base), size_(size) {}

  std::vector<ResourceEntry> read() {
    std::vector<ResourceEntry> out;
    ResourceEntry path;
    walk(0, 0, path, out);
    return out;
  }

 private:
  // Levels: 0 type, 1 name, 2 language; the language entries point at the data.
  void walk(uint32_t dirOffset, int level, ResourceEntry& path, std::vector<ResourceEntry>& out) {
    // Each call has its own reader, so descending into a subdirectory does not disturb the
    // parent's position. Its window keeps tree reads inside the resource directory.
    ByteReader dir(image_, base_, base_ + size_);
    dir.seek(base_ + dirOffset);
    dir.skip(12);  // Characteristics, TimeDateStamp, MajorVersion, MinorVersion
    // Named entries come first, then numbered ones; both are 8 bytes long and share one loop.
    const unsigned count = unsigned{dir.u16()} + unsigned{dir.u16()};
    for (unsigned i = 0; i < count; ++i) {
      const uint32_t nameField = dir.u32();
      const uint32_t target = dir.u32();
      const bool isSubdirectory = (target & 0x80000000u) != 0;
      const SzOrOrd id = (nameField & 0x80000000u) != 0
                             ? nameAt(nameField & 0x7FFFFFFFu)
                             : SzOrOrd::ofOrdinal(static_cast<uint16_t>(nameField));
      // Levels 0 and 1 must lead to subdirectories and level 2 to data. This also limits the
      // recursion to three levels, even if offsets form a loop.
      if (isSubdirectory != (level < 2)) {
        throw FormatError("resource tree of unexpected depth at level " + std::to_string(level));
      }
      if (level == 0) {
        path.type = id;
      } else if (level == 1) {
        path.name = id;
      } else {
        path.language = static_cast<uint16_t>(nameField);
      }
      if (isSubdirectory) {
        walk(target & 0x7FFFFFFFu, level + 1, path, out);
      } else {
        out.push_back(dataAt(target, path));
      }
    }
  }

  SzOrOrd nameAt(uint32_t offset) const {
    ByteReader in(image_, base_, base_ + size_);
    in.seek(base_ + offset);
    // The name carries its length in UTF-16 units and has no terminator, so wstr() cannot read it.
    const uint16_t length = in.u16();
    std::u16string name;
    for (uint16_t i = 0; i < length; ++i) {
      name += static_cast<char16_t>(in.u16());
    }
    return SzOrOrd::ofName(std::move(name));
  }

  ResourceEntry dataAt(uint32_t offset, const ResourceEntry& path) const {
    ByteReader in(image_, base_, base_ + size_);
    in.seek(base_ + offset);
    const uint32_t rva = in.u32();
    const uint32_t size = in.u32();
    ResourceEntry entry;
    entry.type = path.type;
    entry.name = path.name;
    entry.language = path.language;
    // The data's address is relative to the image, so this reader covers the whole file and
    // fileOffset checks the range.
    ByteReader data(image_);
    data.seek(pe_.fileOffset(rva, size));
    entry.data = data.bytes(size);
    return entry;
  }

  const std::vector<uint8_t>& image_;
  const PeImage& pe_;
  std::size_t base_;
  std::size_t size_;
};

}  // namespace

std::vector<ResourceEntry> readPeResources(const std::vector<uint8_t>& image) {
  const PeImage pe(image);
  const PeDirectory rsrc = pe.directory(kDirResource);
  if (rsrc.empty()) {
    return {};
  }
  // The entire directory must lie in one section's file data, or fileOffset throws.
  return ResourceTree(pe, pe.fileOffset(rsrc.rva, rsrc.size), rsrc.size).read();
}

}  // namespace restest
