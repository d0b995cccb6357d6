// Reads the compiled resources of Velbo7TInfo.exe back (the .res files of both cross builds and
// the linked programs) and compares every field with the tables the dialogs are built to. These
// tables are the one place the dialogs' required layout is written: the end-to-end test compares
// the running dialogs with the program's templates, which these tests pin.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DialogTemplate.h"
#include "HexText.h"
#include "IconFormats.h"
#include "Resources.h"
#include "Sources.h"
#include "StringTable.h"
#include "Utf16.h"
#include "VersionInfo.h"

namespace restest {
namespace {

// A language identifier holds the sublanguage above the low ten bits: 0x0419 is 1 << 10 plus 0x19.
constexpr uint16_t kRussian = 0x0419;
constexpr uint16_t kEnglishUs = 0x0409;

// Dialog templates name the standard control classes by these ordinals; other classes, such as the
// up-down control below, go by their name.
constexpr uint16_t kClassButton = 0x80;
constexpr uint16_t kClassEdit = 0x81;
constexpr uint16_t kClassStatic = 0x82;

// The maker's notice, the same in both dialogs and in the version block.
const char* const kMakersNotice = "© 2026 Velbo7TInfo";

SzOrOrd ordinal(uint16_t value) { return SzOrOrd::ofOrdinal(value); }
SzOrOrd text(const std::string& utf8) { return SzOrOrd::ofName(utf16FromUtf8(utf8)); }

// One control as the template must hold it. Position and size are in dialog units, not pixels. The
// fields are filled by position in the tables below, so a change in their order must be made there
// too.
struct ExpectedControl {
  SzOrOrd windowClass;
  uint32_t id;
  SzOrOrd text;
  int16_t x, y, cx, cy;
  uint32_t style;
  uint32_t exStyle;
};

// The x and y of a dialog have no field here because expectDialog requires both to be 0. The
// controls stand in template order, and they are compared index by index, so a mere reordering
// fails.
struct ExpectedDialog {
  uint16_t id;
  uint16_t language;
  std::string caption;
  int16_t cx, cy;
  uint32_t style;
  uint32_t exStyle;
  uint16_t pointSize;
  uint16_t weight;
  uint8_t italic;
  uint8_t charset;
  std::string typeface;
  std::vector<ExpectedControl> controls;
};

// The line breaks are single \n units and are part of the compared text, so a template with \r\n
// would fail.
std::string cableText() {
  return "Для подключения ККМ Велбо-7Т к ПК необходим кабель со следующими линиями:\n"
         "2 - 2\n"
         "3 - 3\n"
         "5 - 5\n"
         "Длина кабеля при непосредственном подключении к последовательному порту ПК не должна "
         "превышать 6 м";
}

// The values follow the field order of ExpectedDialog: number, language, caption, size, styles,
// font, controls. The id 102 is also the resource number under which expectDialog looks the
// template up.
ExpectedDialog mainDialog() {
  const uint32_t none = 0xFFFFFFFF;  // the id -1 of the static texts
  return {102,
          kRussian,
          "Проверка связи с Велбо7Т",
          170,
          107,
          0x90C800C0,
          0x00040000,
          8,
          400,
          0,
          204,
          "Arial",
          {
              {ordinal(kClassEdit), 1000, text(""), 46, 75, 40, 13, 0x50812000, 0x00001000},
              {text("msctls_updown32"), 1002, text(""), 83, 75, 11, 14, 0x50000037, 0x00000200},
              {ordinal(kClassStatic), none, text("№ порта"), 14, 77, 31, 9, 0x50020000, 0},
              {ordinal(kClassButton), 1003, text("Проверить связь"), 88, 73, 75, 16, 0x50010000, 0},
              {ordinal(kClassStatic), none, text(cableText()), 7, 2, 156, 69, 0x50020001, 0},
              {ordinal(kClassStatic), none, text(kMakersNotice), 7, 94, 156, 8, 0x50020001, 0},
          }};
}

// The first control's text is the ordinal 128 and not a string; it is the number of the icon group
// that the icon test checks.
ExpectedDialog aboutBox() {
  const uint32_t none = 0xFFFFFFFF;
  return {100,
          kEnglishUs,
          "About Velbo7TInfo",
          235,
          55,
          0x80C800C8,
          0,
          8,
          0,  // default weight
          0,
          1,  // DEFAULT_CHARSET
          "MS Shell Dlg",
          {
              {ordinal(kClassStatic), none, ordinal(128), 11, 17, 20, 20, 0x50000003, 0},
              {ordinal(kClassStatic), none, text("Velbo7TInfo Version 1.0"), 40, 10, 119, 8,
               0x50020080, 0},
              {ordinal(kClassStatic), none, text(kMakersNotice), 40, 25, 119, 8, 0x50020000, 0},
              {ordinal(kClassButton), 1, text("OK"), 178, 7, 50, 16, 0x50030001, 0},
          }};
}

struct ExpectedIconImage {
  uint8_t size;
  uint16_t bitCount;
};

const ExpectedIconImage kIconImages[] = {
    {48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8}, {32, 24}, {16, 4}, {16, 8}, {16, 24},
};

// Runs its tests once for each source. SetUp loads the resources afresh for every test, so no test
// depends on another, and a build that is absent or malformed throws there, which GoogleTest
// reports as a failure of that test.
class CompiledResources : public ::testing::TestWithParam<ResourceSource> {
 protected:
  void SetUp() override {
    LoadedResources loaded = loadResources(GetParam());
    path_ = loaded.path;
    entries_ = std::move(loaded.entries);
  }

  // The one resource of this type and number; a second one (in another language, say) fails.
  const ResourceEntry* find(uint16_t type, uint16_t name) const {
    const ResourceEntry* found = nullptr;
    for (const ResourceEntry& e : entries_) {
      if (e.type == ordinal(type) && e.name == ordinal(name)) {
        if (found != nullptr) {
          ADD_FAILURE() << "resource type " << type << " #" << name << " twice in " << path_;
        }
        found = &e;
      }
    }
    if (found == nullptr) {
      ADD_FAILURE() << "no resource type " << type << " #" << name << " in " << path_;
    }
    return found;
  }

  // Finds the template by number, parses it and compares the header, the font and then each
  // control. An ASSERT leaves only this function, not the calling test, so a caller with further
  // steps would still run them. The traces add the dialog and the control, counted from 1, to each
  // failure message.
  void expectDialog(const ExpectedDialog& want) const {
    SCOPED_TRACE("dialog " + std::to_string(want.id));
    const ResourceEntry* entry = find(kRtDialog, want.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->language, want.language);
    const DialogTemplate d = parseDialogEx(entry->data);
    EXPECT_EQ(d.helpId, 0u);
    // Styles compare as hex text, so that a failure shows which bits differ.
    EXPECT_EQ(Hex32(d.style), Hex32(want.style));
    EXPECT_EQ(Hex32(d.exStyle), Hex32(want.exStyle));
    // The template has to sit at 0, 0, whatever its size.
    EXPECT_EQ(std::tie(d.x, d.y, d.cx, d.cy),
              std::make_tuple(int16_t{0}, int16_t{0}, want.cx, want.cy));
    EXPECT_EQ(d.menu, SzOrOrd{}) << "no menu";
    EXPECT_EQ(d.windowClass, SzOrOrd{}) << "the standard dialog class";
    EXPECT_EQ(d.title, utf16FromUtf8(want.caption)) << printable(d.title);
    // Without a font the four values and the typeface below would mean nothing, so the check stops
    // here.
    ASSERT_TRUE(d.hasFont);
    EXPECT_EQ(d.pointSize, want.pointSize);
    EXPECT_EQ(d.weight, want.weight);
    EXPECT_EQ(d.italic, want.italic);
    EXPECT_EQ(d.charset, want.charset);
    EXPECT_EQ(d.typeface, utf16FromUtf8(want.typeface)) << printable(d.typeface);

    // The loop indexes both lists with one counter, so unequal lengths must end the check first.
    ASSERT_EQ(d.controls.size(), want.controls.size());
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
      SCOPED_TRACE("control #" + std::to_string(i + 1));
      const DialogControl& got = d.controls[i];
      const ExpectedControl& exp = want.controls[i];
      EXPECT_EQ(got.windowClass, exp.windowClass);
      // Compared as signed numbers, so that the id of a static text shows as -1 in a failure and
      // not as 4294967295.
      EXPECT_EQ(static_cast<int32_t>(got.id), static_cast<int32_t>(exp.id));
      EXPECT_EQ(got.text, exp.text);
      EXPECT_EQ(std::tie(got.x, got.y, got.cx, got.cy), std::tie(exp.x, exp.y, exp.cx, exp.cy))
          << got.x << ", " << got.y << ", " << got.cx << " x " << got.cy;
      EXPECT_EQ(Hex32(got.style), Hex32(exp.style));
      EXPECT_EQ(Hex32(got.exStyle), Hex32(exp.exStyle));
      EXPECT_EQ(got.helpId, 0u);
      EXPECT_TRUE(got.creationData.empty());
    }
  }

  std::string path_;
  std::vector<ResourceEntry> entries_;
};

TEST_P(CompiledResources, MainDialogIsTheRussianTemplate102) { expectDialog(mainDialog()); }

TEST_P(CompiledResources, AboutBoxIsTheEnglishTemplate100) { expectDialog(aboutBox()); }

// String 101 lies in block 101 / 16 + 1 = 7, at index 101 % 16 = 5. The block covers the ids 96 to
// 111, and the other fifteen must be empty, so a stray string near this one fails as well. The
// message turns an index back into an id: (7 - 1) * 16 + 5 = 101.
TEST_P(CompiledResources, SystemMenuItemIsString101InEnglish) {
  const ResourceEntry* entry = find(kRtString, stringBlockId(101));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->language, kEnglishUs);
  const StringBlock block = parseStringBlock(entry->data);
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::u16string want = i == 101 % 16 ? u"&About Velbo7TInfo..." : u"";
    EXPECT_EQ(block[i], want) << "string " << (stringBlockId(101) - 1) * 16 + i << ": "
                              << printable(block[i]);
  }
}

// An icon is stored in two layers: a group resource that lists the images, and one resource per
// image that the group names by id. The test walks the group, follows each id, and checks the list
// entry, the image's own header and the bytes against the table and the .ico file in the source
// tree.
TEST_P(CompiledResources, IconIsTheRussianGroup128OfNineImages) {
  const ResourceEntry* group = find(kRtGroupIcon, 128);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->language, kRussian);
  const GroupIcon g = parseGroupIcon(group->data);
  EXPECT_EQ(g.reserved, 0);
  EXPECT_EQ(g.type, 1);
  ASSERT_EQ(g.entries.size(), std::size(kIconImages));

  // Both counts are asserted before the loop, because kIconImages, the group and these images
  // share one index.
  const std::vector<std::vector<uint8_t>> drawn =
      icoFileImages(readWholeFile(sourceDir() + "/res/Velbo7TInfo.ico"));
  ASSERT_EQ(drawn.size(), std::size(kIconImages));

  std::set<uint16_t> imageIds;
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    const GroupIconEntry& e = g.entries[i];
    const ExpectedIconImage& want = kIconImages[i];
    SCOPED_TRACE("image " + std::to_string(i + 1) + ": " + std::to_string(want.size) + " px, " +
                 std::to_string(want.bitCount) + " bpp");
    EXPECT_EQ(e.width, want.size);
    EXPECT_EQ(e.height, want.size);
    // The field is one byte wide, so the 256 colours of an 8-bit image cannot be written in it; 0
    // stands for 256 or more.
    EXPECT_EQ(e.colorCount, want.bitCount == 4 ? 16 : 0);
    EXPECT_EQ(e.reserved, 0);
    EXPECT_EQ(e.planes, 1);
    EXPECT_EQ(e.bitCount, want.bitCount);
    // The insert reports false for an id already seen. Two entries that share an image would
    // otherwise have to be told apart by the later checks.
    EXPECT_TRUE(imageIds.insert(e.id).second) << "image id " << e.id << " used twice";

    const ResourceEntry* image = find(kRtIcon, e.id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->language, kRussian);
    EXPECT_EQ(image->data.size(), e.bytesInRes);
    const IconImage header = parseIconImage(image->data);
    EXPECT_EQ(header.headerSize, 40u);
    EXPECT_EQ(header.width, want.size);
    // The header counts the colour rows and the mask rows together, so a 48-pixel image says 96.
    EXPECT_EQ(header.height, 2 * want.size);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, want.bitCount);
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(image->data.size(), header.expectedSize);
    // Compared as a plain truth value, which keeps the image bytes out of the failure text.
    EXPECT_TRUE(image->data == drawn[i])
        << "differs from image " << i + 1 << " of res/Velbo7TInfo.ico";
  }
}

// Checks the fixed numeric block at the root first, then the text table, then the translation
// pair. The numbers and the version texts come from the build's own version macros, so a new
// version needs no edit here.
TEST_P(CompiledResources, VersionBlockIsTheEnglishResource1) {
  const ResourceEntry* entry = find(kRtVersion, 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->language, kEnglishUs);
  const VersionNode root = parseVersionInfo(entry->data);
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");

  const FixedFileInfo f = parseFixedFileInfo(root.value);
  EXPECT_EQ(f.signature, 0xFEEF04BDu);
  EXPECT_EQ(f.structVersion, 0x00010000u);
  // The numbers are the version's four parts, two to a double word.
  const auto version =
      std::make_tuple(std::uint32_t{VELBO_VERSION_MAJOR << 16 | VELBO_VERSION_MINOR},
                      std::uint32_t{VELBO_VERSION_PATCH << 16 | VELBO_VERSION_TWEAK});
  EXPECT_EQ(std::tie(f.fileVersionMS, f.fileVersionLS), version);
  EXPECT_EQ(std::tie(f.productVersionMS, f.productVersionLS), version);
  EXPECT_EQ(f.fileFlags, 0u);
  EXPECT_EQ(f.fileOS, 0x4u);    // VOS__WINDOWS32
  EXPECT_EQ(f.fileType, 0x1u);  // VFT_APP
  EXPECT_EQ(f.fileSubtype, 0u);

  const VersionNode* strings = root.child(u"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children[0];
  // The key is the language and the code page in hex, 0409 and 04e4, the same pair that the
  // Translation value at the end must hold.
  EXPECT_EQ(table.key, u"040904e4");
  // These texts must match exactly. The empty u"" before VELBO_VERSION joins with it into one
  // UTF-16 literal, so the macro must be a string literal.
  const std::map<std::u16string, std::u16string> exact = {
      {u"FileVersion", u"" VELBO_VERSION},
      {u"ProductVersion", u"" VELBO_VERSION},
      {u"InternalName", u"Velbo7TInfo.exe"},
      {u"OriginalFilename", u"Velbo7TInfo.exe"},
      {u"LegalCopyright", utf16FromUtf8(kMakersNotice)},
  };
  for (const auto& [key, want] : exact) {
    const VersionNode* value = table.child(key);
    ASSERT_NE(value, nullptr) << printable(key);
    EXPECT_EQ(value->type, 1) << printable(key) << " is not a text value";
    EXPECT_EQ(value->text(), want) << printable(key) << ": " << printable(value->text());
  }
  // The wording of these three is left open; they must be present, be text and not be empty.
  for (const std::u16string key : {u"CompanyName", u"FileDescription", u"ProductName"}) {
    const VersionNode* value = table.child(key);
    ASSERT_NE(value, nullptr) << printable(key);
    EXPECT_EQ(value->type, 1) << printable(key) << " is not a text value";
    EXPECT_FALSE(value->text().empty()) << printable(key);
  }

  const VersionNode* vars = root.child(u"VarFileInfo");
  ASSERT_NE(vars, nullptr);
  const VersionNode* translation = vars->child(u"Translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->type, 0);
  // One pair: language 0x0409, code page 1252 (0x04E4).
  EXPECT_EQ(translation->value, (std::vector<uint8_t>{0x09, 0x04, 0xE4, 0x04}));
}

// The .res files only: a program may add resources of its own (a manifest, say).
class ResFileContents : public CompiledResources {};

// Compares type, name and language of all entries at once, so an extra resource fails as surely as
// a missing one. A multiset is needed because the nine icon images become equal entries, and their
// number still has to be right: 5 + 9 = 14 in all.
TEST_P(ResFileContents, HoldsNothingButTheseResources) {
  // The icon images are numbered by the compiler; the group names them (checked above).
  std::multiset<std::tuple<std::string, std::string, uint16_t>> got;
  for (const ResourceEntry& e : entries_) {
    // Only numbered icons are folded into one name; an icon with a string name keeps it and so
    // fails to match.
    const bool image = e.type == ordinal(kRtIcon) && e.name.isOrdinal;
    got.emplace(printable(e.type), image ? "an image" : printable(e.name), e.language);
  }
  std::multiset<std::tuple<std::string, std::string, uint16_t>> want = {
      {"#5", "#102", kRussian},  {"#5", "#100", kEnglishUs}, {"#6", "#7", kEnglishUs},
      {"#14", "#128", kRussian}, {"#16", "#1", kEnglishUs},
  };
  for (std::size_t i = 0; i < std::size(kIconImages); ++i) {
    want.emplace("#3", "an image", kRussian);
  }
  EXPECT_EQ(got, want);
}

// GoogleTest accepts only letters, digits and underscores in such a name, so the labels must keep
// to them and be unique.
std::string sourceName(const ::testing::TestParamInfo<ResourceSource>& info) {
  return info.param.label;
}

std::vector<ResourceSource> resFileSources() {
  std::vector<ResourceSource> out;
  for (const ResourceSource& s : resourceSources()) {
    if (!s.program) {
      out.push_back(s);
    }
  }
  return out;
}

// Five tests over four sources. The derived fixture takes over the loading but not these tests, so
// the second suite adds its single test for the two .res files.
INSTANTIATE_TEST_SUITE_P(CrossBuilds, CompiledResources, ::testing::ValuesIn(resourceSources()),
                         sourceName);
INSTANTIATE_TEST_SUITE_P(CrossBuilds, ResFileContents, ::testing::ValuesIn(resFileSources()),
                         sourceName);

}  // namespace
}  // namespace restest
