#include "Resources.h"

namespace velbo::restest {

namespace {

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
};

class ImageMap {
public:
    explicit ImageMap(std::vector<Section> sections) : sections_(std::move(sections)) {}

    // The file offset of `size` bytes at relative virtual address `rva`.
    std::size_t fileOffset(uint32_t rva, uint32_t size) const {
        for (const Section& s : sections_) {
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

private:
    std::vector<Section> sections_;
};

class ResourceTree {
public:
    ResourceTree(const std::vector<uint8_t>& image, const ImageMap& map, std::size_t base,
                 std::size_t size)
        : image_(image), map_(map), base_(base), size_(size) {}

    std::vector<ResourceEntry> read() {
        std::vector<ResourceEntry> out;
        ResourceEntry path;
        walk(0, 0, path, out);
        return out;
    }

private:
    // Levels: 0 type, 1 name, 2 language; the language entries point at the data.
    void walk(uint32_t dirOffset, int level, ResourceEntry& path, std::vector<ResourceEntry>& out) {
        ByteReader dir(image_, base_, base_ + size_);
        dir.seek(base_ + dirOffset);
        dir.skip(12);  // Characteristics, TimeDateStamp, MajorVersion, MinorVersion
        const unsigned count = unsigned{dir.u16()} + unsigned{dir.u16()};
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t nameField = dir.u32();
            const uint32_t target = dir.u32();
            const bool isSubdirectory = (target & 0x80000000u) != 0;
            const SzOrOrd id = (nameField & 0x80000000u) != 0
                                   ? nameAt(nameField & 0x7FFFFFFFu)
                                   : SzOrOrd::ofOrdinal(static_cast<uint16_t>(nameField));
            if (isSubdirectory != (level < 2)) {
                throw FormatError("resource tree of unexpected depth at level " +
                                  std::to_string(level));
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
        ByteReader data(image_);
        data.seek(map_.fileOffset(rva, size));
        entry.data = data.bytes(size);
        return entry;
    }

    const std::vector<uint8_t>& image_;
    const ImageMap& map_;
    std::size_t base_;
    std::size_t size_;
};

}  // namespace

std::vector<ResourceEntry> readPeResources(const std::vector<uint8_t>& image) {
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
    const std::size_t directories = optional + (magic == 0x10B ? 96u : 112u);
    in.seek(directories - 4);
    if (in.u32() <= 2) {
        throw FormatError("the image has no resource directory entry");
    }
    in.seek(directories + 2 * 8);
    const uint32_t rsrcRva = in.u32();
    const uint32_t rsrcSize = in.u32();
    if (rsrcRva == 0 || rsrcSize == 0) {
        return {};
    }

    in.seek(optional + optionalSize);
    std::vector<Section> sections;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        in.skip(8);  // Name
        Section s;
        s.virtualSize = in.u32();
        s.virtualAddress = in.u32();
        s.rawSize = in.u32();
        s.rawPointer = in.u32();
        in.skip(16);  // relocations, line numbers, characteristics
        sections.push_back(s);
    }
    const ImageMap map(std::move(sections));
    return ResourceTree(image, map, map.fileOffset(rsrcRva, rsrcSize), rsrcSize).read();
}

}  // namespace velbo::restest
