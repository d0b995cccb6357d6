// The readers of the compiled formats must refuse malformed data rather than hand the resource
// tests a half-read template; and they must find records past odd-length names and data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DialogTemplate.h"
#include "Resources.h"
#include "VersionInfo.h"

namespace restest {
namespace {

// Builds little-endian byte images for the readers, low byte first whatever the host's own order.
// The append calls return the object itself, so a record can be written as one chain. Padding
// counts from the start of this buffer, which matters when one buffer is later put inside another.
class Bytes {
 public:
  Bytes& u16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v & 0xFF));
    out_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  // Low word first: 0x80C80000 goes out as 00 00 C8 80.
  Bytes& u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v & 0xFFFF)).u16(static_cast<uint16_t>(v >> 16));
  }
  Bytes& wstr(const std::u16string& s) {
    for (char16_t c : s) {
      u16(c);
    }
    return u16(0);
  }
  Bytes& raw(const std::vector<uint8_t>& data) {
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
  }
  Bytes& pad4() {
    while (out_.size() % 4 != 0) {
      out_.push_back(0);
    }
    return *this;
  }
  std::size_t size() const { return out_.size(); }
  const std::vector<uint8_t>& get() const { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// One .res record; the name is a string when `name` is not empty, else the ordinal `id`.
void resRecord(Bytes& file, uint16_t type, const std::u16string& name, uint16_t id,
               uint16_t language, const std::vector<uint8_t>& data) {
  // The header is built apart because its size has to be written before it. Its padding still
  // comes out right in the file, since it starts 8 bytes after a record start that is itself a
  // multiple of 4.
  Bytes header;
  header.u16(0xFFFF).u16(type);
  if (name.empty()) {
    header.u16(0xFFFF).u16(id);
  } else {
    header.wstr(name);
  }
  header.pad4().u32(0).u16(0x1030).u16(language).u32(0).u32(0);
  // The 8 counts the two size fields themselves. Two ordinals give 8 + 16 + 8 = 32 bytes; the name
  // "ABC" gives 12 + 16 + 8 = 36.
  file.u32(static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(header.size() + 8));
  file.raw(header.get()).raw(data).pad4();
}

Bytes withMarker() {
  Bytes file;
  resRecord(file, 0, u"", 0, 0, {});
  return file;
}

// The marker is checked but not returned, so three records give two entries. The three data bytes
// need one byte of padding; a reader that did not skip it would take the next record's sizes from
// the wrong offset.
TEST(ResFileReader, FindsRecordsAfterOddLengthNamesAndData) {
  Bytes file = withMarker();
  resRecord(file, 10, u"ABC", 0, 0x0419, {1, 2, 3});
  resRecord(file, 5, u"", 102, 0x0409, {4, 5, 6, 7, 8});
  const std::vector<ResourceEntry> entries = readResFile(file.get());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, SzOrOrd::ofOrdinal(10));
  EXPECT_EQ(entries[0].name, SzOrOrd::ofName(u"ABC"));
  EXPECT_EQ(entries[0].language, 0x0419);
  EXPECT_EQ(entries[0].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(entries[1].name, SzOrOrd::ofOrdinal(102));
  EXPECT_EQ(entries[1].language, 0x0409);
  EXPECT_EQ(entries[1].data, (std::vector<uint8_t>{4, 5, 6, 7, 8}));
}

TEST(ResFileReader, RefusesMalformedFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  Bytes noMarker;
  resRecord(noMarker, 5, u"", 102, 0x0409, {1, 2, 3, 4});
  Bytes truncated = withMarker();
  resRecord(truncated, 5, u"", 102, 0x0409, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> cut = truncated.get();
  // Takes away half of the last record's 8 data bytes and leaves its header whole.
  cut.resize(cut.size() - 4);
  // The fields end after 32 bytes, but the size says 36 and a spare double word makes the file
  // long enough. The range check therefore passes, and the comparison after the last field has to
  // throw.
  Bytes wrongHeaderSize = withMarker();
  wrongHeaderSize.u32(0)
      .u32(36)
      .u16(0xFFFF)
      .u16(5)
      .u16(0xFFFF)
      .u16(1)
      .u32(0)
      .u16(0)
      .u16(0)
      .u32(0)
      .u32(0)
      .u32(0);
  std::vector<uint8_t> shortHeader = withMarker().get();
  // Leaves 24 bytes of a header that claims 32.
  shortHeader.resize(shortHeader.size() - 8);

  const Case cases[] = {
      {"empty file", {}},
      {"no marker record first", noMarker.get()},
      {"data past the end of the file", cut},
      {"header size that disagrees with the header", wrongHeaderSize.get()},
      {"a header cut short", shortHeader},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(readResFile(c.file), FormatError) << c.what;
  }
}

// With the title "T" this is 34 bytes long, so the first item needs two bytes of padding.
Bytes dialogHeader(uint16_t items) {
  Bytes d;
  d.u16(1).u16(0xFFFF).u32(0).u32(0).u32(0x80C80000).u16(items);
  d.u16(0).u16(0).u16(10).u16(10);
  d.u16(0).u16(0).wstr(u"T");  // no menu, standard class, title
  return d;
}

// The padding goes before the item, not after it, so a template ends right behind its last item.
// The closing zero word is the size of the creation data.
void dialogItem(Bytes& d, const std::u16string& text) {
  d.pad4().u32(0).u32(0).u32(0x50000000).u16(1).u16(2).u16(3).u16(4).u32(7);
  d.u16(0xFFFF).u16(0x82).wstr(text).u16(0);
}

TEST(DialogTemplateReader, ReadsItemsAtTheirDwordBoundaries) {
  Bytes d = dialogHeader(2);
  dialogItem(d, u"ab");
  dialogItem(d, u"c");
  const DialogTemplate t = parseDialogEx(d.get());
  ASSERT_EQ(t.controls.size(), 2u);
  EXPECT_EQ(t.title, u"T");
  EXPECT_EQ(t.controls[0].text, SzOrOrd::ofName(u"ab"));
  EXPECT_EQ(t.controls[1].text, SzOrOrd::ofName(u"c"));
  EXPECT_EQ(t.controls[1].windowClass, SzOrOrd::ofOrdinal(0x82));
  EXPECT_EQ(t.controls[1].id, 7u);
}

// The item count and the bytes disagree once in each direction: an item missing, then an item left
// over. The third template opens with a style where the extended format has 1 and 0xFFFF.
TEST(DialogTemplateReader, RefusesTemplatesThatDoNotAddUp) {
  Bytes tooFewItems = dialogHeader(2);
  dialogItem(tooFewItems, u"ab");
  Bytes tooManyBytes = dialogHeader(1);
  dialogItem(tooManyBytes, u"ab");
  dialogItem(tooManyBytes, u"c");
  Bytes oldFormat;
  oldFormat.u32(0x80C80000).u32(0).u16(0);

  EXPECT_THROW(parseDialogEx(tooFewItems.get()), FormatError);
  EXPECT_THROW(parseDialogEx(tooManyBytes.get()), FormatError);
  EXPECT_THROW(parseDialogEx(oldFormat.get()), FormatError);
}

TEST(VersionInfoReader, ReadsNestedNodesAndRefusesUnterminatedText) {
  // VS_VERSION_INFO-like root with no value and one text child "K" = "v".
  Bytes child;
  child.u16(0).u16(2).u16(1).wstr(u"K").pad4().wstr(u"v");
  Bytes root;
  root.u16(0).u16(0).u16(0).wstr(u"R").pad4();
  const std::size_t childAt = root.size();
  root.raw(child.get());
  std::vector<uint8_t> data = root.get();
  // The lengths are known only once the buffers are complete, so they are patched in here: 28 for
  // the root and 16 for the child at offset 12. Both fit in the low byte, and the high byte is
  // already zero.
  data[0] = static_cast<uint8_t>(data.size());
  data[childAt] = static_cast<uint8_t>(child.size());

  const VersionNode node = parseVersionInfo(data);
  EXPECT_EQ(node.key, u"R");
  ASSERT_EQ(node.children.size(), 1u);
  EXPECT_EQ(node.children[0].key, u"K");
  EXPECT_EQ(node.children[0].text(), u"v");

  // One unit and no zero after it, so text() runs off the end of the value.
  VersionNode unterminated;
  unterminated.type = 1;
  unterminated.value = {'v', 0};
  EXPECT_THROW(unterminated.text(), FormatError);
}

}  // namespace
}  // namespace restest
