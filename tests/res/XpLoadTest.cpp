// The shipped 32-bit programs load on Windows XP SP3: PE OS and subsystem versions at most 5.1,
// and every import one that XP's DLLs export (xp-exports.json), none delay-loaded past the check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PeImage.h"
#include "PeImports.h"
#include "Resources.h"
#include "Sources.h"

namespace restest {
namespace {

namespace fs = std::filesystem;

const VersionPair kWindowsXp{5, 1};

bool atMost(VersionPair v, VersionPair limit) {
  return v.major < limit.major || (v.major == limit.major && v.minor <= limit.minor);
}

std::string text(VersionPair v) { return std::to_string(v.major) + "." + std::to_string(v.minor); }

const ExportList& xpExports() {
  static const ExportList list = readExportList(VELBO_XP_EXPORTS);
  return list;
}

struct ShippedProgram {
  std::string label;
  std::string buildDir;
  std::string relativePath;
  uint16_t subsystem;
  bool is64;
  std::vector<PeImport> mustImport;  // proof that the reader found the real table
};

void PrintTo(const ShippedProgram& p, std::ostream* os) { *os << p.relativePath; }

std::vector<ShippedProgram> programs() {
  const PeImport createFile{"KERNEL32.dll", "CreateFileA"};
  const PeImport dialogBox{"USER32.dll", "DialogBoxParamW"};
  return {
      {"i686_dialog", VELBO_WIN_I686_DIR, "app/Velbo7TInfo.exe", 2, false, {createFile, dialogBox}},
      {"i686_console", VELBO_WIN_I686_DIR, "cli/velbo7t-check.exe", 3, false, {createFile}},
      // Not shipped; read so that the PE32+ form of the tables is covered too (the reader
      // only: the export list is 32-bit XP's).
      {"x86_64_console", VELBO_WIN_X86_64_DIR, "cli/velbo7t-check.exe", 3, true, {createFile}},
  };
}

class ShippedProgramTest : public ::testing::TestWithParam<ShippedProgram> {
 protected:
  void SetUp() override {
    const ShippedProgram& p = GetParam();
    ASSERT_TRUE(fs::exists(fs::path(p.buildDir) / "CMakeCache.txt"))
        << "no Windows cross build in " << p.buildDir
        << " to read: tools/build-windows.sh makes it (make test does, before these)";
    path_ = (fs::path(p.buildDir) / p.relativePath).string();
    ASSERT_TRUE(fs::is_regular_file(path_)) << path_ << " was not built";
    bytes_ = readWholeFile(path_);
  }

  std::string path_;
  std::vector<uint8_t> bytes_;
};

TEST_P(ShippedProgramTest, HeadersAllowWindowsXp) {
  const ShippedProgram& p = GetParam();
  const PeImage pe(bytes_);
  EXPECT_EQ(pe.is64(), p.is64) << path_;
  EXPECT_EQ(pe.subsystem(), p.subsystem) << path_;
  if (!p.is64) {
    EXPECT_TRUE(atMost(pe.osVersion(), kWindowsXp))
        << path_ << " needs Windows " << text(pe.osVersion()) << "; XP is 5.1";
    EXPECT_TRUE(atMost(pe.subsystemVersion(), kWindowsXp))
        << path_ << " has subsystem version " << text(pe.subsystemVersion())
        << "; XP loads at most 5.1";
  }
}

TEST_P(ShippedProgramTest, ImportsOnlyWhatWindowsXpExports) {
  const ShippedProgram& p = GetParam();
  const PeImage pe(bytes_);
  const std::vector<PeImport> imports = readPeImports(pe);
  for (const PeImport& wanted : p.mustImport) {
    bool found = false;
    for (const PeImport& i : imports) {
      found = found || (i.dll == wanted.dll && i.function == wanted.function);
    }
    EXPECT_TRUE(found) << path_ << ": the import table read lacks " << wanted.function << " from "
                       << wanted.dll << " (" << imports.size() << " read)";
  }
  if (p.is64) {
    return;  // 32-bit XP's lists say nothing about a 64-bit program
  }
  for (const std::string& missing : importsMissingFrom(imports, xpExports())) {
    ADD_FAILURE() << path_ << " imports " << missing << ", which Windows XP does not export";
  }
  // A delay-loaded import would fail only when first called, so the programs have none.
  EXPECT_TRUE(pe.directory(kDirDelayImport).empty()) << path_ << " delay-loads imports";
}

std::string programName(const ::testing::TestParamInfo<ShippedProgram>& info) {
  return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Programs, ShippedProgramTest, ::testing::ValuesIn(programs()),
                         programName);

// The check itself, on import tables made up to show each way an import can be missing.
TEST(XpImportCheck, NamesEveryImportTheListLacks) {
  const ExportList exports = {{"kernel32.dll", {"GetTickCount", "CreateFileA"}},
                              {"user32.dll", {"MessageBoxA"}}};
  const std::vector<PeImport> imports = {
      {"KERNEL32.dll", "GetTickCount"},    // present, the DLL named in another case
      {"KERNEL32.dll", "GetTickCount64"},  // Vista and later
      {"kernel32.dll", "createfilea"},     // function names are exact
      {"USER32.dll", "MessageBoxA"},
      {"USER32.dll", "#12"},      // by ordinal: cannot be vouched for
      {"WS2_32.dll", "connect"},  // a DLL the list does not have
  };
  EXPECT_EQ(
      importsMissingFrom(imports, exports),
      (std::vector<std::string>{"GetTickCount64 from KERNEL32.dll", "createfilea from kernel32.dll",
                                "#12 from USER32.dll", "connect from WS2_32.dll"}));
}

TEST(XpImportCheck, ExportListHoldsXpsKernel32) {
  const ExportList& list = xpExports();
  ASSERT_EQ(list.count("kernel32.dll"), 1u);
  const auto& kernel32 = list.at("kernel32.dll");
  EXPECT_EQ(kernel32.count("GetTickCount"), 1u);
  EXPECT_EQ(kernel32.count("CreateFileA"), 1u);
  EXPECT_EQ(kernel32.count("GetTickCount64"), 0u) << "GetTickCount64 came with Vista";
  EXPECT_GT(kernel32.size(), 500u);
}

}  // namespace
}  // namespace restest
