// What comes from outside (a port name, a register's KKM number, a tty's name and USB strings in
// sysfs) with ESC, BEL, line feeds and bytes that are not UTF-8, through every printer: the single
// check's text and trace, the scan's table and trace headers, --list as text and JSON, the hints.
// Nothing raw reaches the terminal, and no line feed of theirs starts a line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CheckProgram.h"
#include "EnvVar.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every byte a terminal could act on, a line feed, and bytes that are no UTF-8.
const std::string kHostile = "\x1b]0;owned\x07\n\xff\xc2\x9b";
const std::string kHostileShown = "\\x1B]0;owned\\x07\\x0A\\xFF\\xC2\\x9B";
// A register's number with ESC, BEL, a line feed and 0x98, which Windows-1251 has no letter for.
const std::vector<std::uint8_t> kNumber = {'1', 0x1B, '[', 'J', 0x07, '\n', 0x98, '9'};
const std::string kNumberShown =
    "1\\x1B[J\\x07\\x0A\xEF\xBF\xBD"
    "9";

// Nothing a terminal acts on but the line feeds that end lines, and well-formed UTF-8 without
// the C1 controls.
::testing::AssertionResult Clean(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F)
      return ::testing::AssertionFailure() << "raw control at " << i << " in: " << text;
    if (b < 0x80) continue;
    std::size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size())
      return ::testing::AssertionFailure() << "not UTF-8 at " << i << " in: " << text;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
        return ::testing::AssertionFailure() << "not UTF-8 at " << i << " in: " << text;
    if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return ::testing::AssertionFailure() << "a C1 control at " << i << " in: " << text;
    i += n - 1;
  }
  return ::testing::AssertionSuccess();
}

// A port whose name holds kHostile: a link in a temporary directory to a real line.
class HostileName {
 public:
  HostileName(const TempDir& dir, const std::string& target, const std::string& tag)
      : path_(dir.File(tag + kHostile)) {
    fs::create_symlink(target, path_);
  }
  const std::string& Path() const { return path_; }
  std::string Shown() const {
    return path_.substr(0, path_.size() - kHostile.size()) + kHostileShown;
  }

 private:
  std::string path_;
};

TEST(PrintedText, TheSingleChecksTextAndTrace) {
  TempDir dir;
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, kNumber));
  const HostileName name(dir, reg.SlavePath(), "reg");

  const ProgramRun found = RunCheckProgram({"--trace", name.Path()});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out, "Номер ККМ " + kNumberShown + "\nВерсия ККМ 3.02\n");
  EXPECT_TRUE(Clean(found.err));

  PtyLine silent;
  const HostileName quiet(dir, silent.Path(), "silent");
  const ProgramRun failed = RunCheckProgram({"--trace", quiet.Path()});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Clean(failed.err));
  const std::vector<std::string> lines = Lines(failed.err);
  ASSERT_GE(lines.size(), 2u) << failed.err;
  EXPECT_EQ(lines[1], "velbo7t-check: port " + quiet.Shown());
  // The outcome, its port, two attempts, the diagnosis, then the trace.
  for (std::size_t i = 5; i < lines.size(); ++i)
    EXPECT_EQ(lines[i][0], '[') << "a trace line that is not one: " << lines[i];
}

TEST(PrintedText, TheScansTableAndTraceHeaders) {
  TempDir dir;
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, kNumber));
  PtyLine silent;
  const HostileName found(dir, reg.SlavePath(), "reg");
  const HostileName quiet(dir, silent.Path(), "silent");

  const ProgramRun run = RunCheckProgram({"--scan", "--trace", found.Path(), quiet.Path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Clean(run.out));
  EXPECT_TRUE(Clean(run.err));
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;  // the header and one row a port, none forged
  EXPECT_EQ(rows[1].rfind(found.Shown() + "  ", 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find("  identified  " + kNumberShown + "  3.02 "), std::string::npos)
      << rows[1];
  EXPECT_EQ(rows[2].rfind(quiet.Shown() + "  ", 0), 0u) << rows[2];
  EXPECT_NE(run.err.find("velbo7t-check: trace of " + found.Shown() + "\n"), std::string::npos);
  EXPECT_NE(run.err.find("velbo7t-check: trace of " + quiet.Shown() + "\n"), std::string::npos);

  // Windows-1251 output keeps its high bytes, but no control character passes.
  const ProgramRun cp1251 = RunCheckProgram({"--scan", "--encoding", "cp1251", found.Path()});
  EXPECT_EQ(cp1251.exitCode, 0);
  EXPECT_EQ(Lines(cp1251.out).size(), 2u) << cp1251.out;
  for (const char c : cp1251.out)
    EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) << cp1251.out;
}

// A tty whose name and USB strings hold kHostile; its device node exists nowhere.
class HostileTree {
 public:
  HostileTree() : name_("ttyACM" + kHostile) {
    const fs::path usb = AddTty(dir_.Path(), name_, "usb");
    std::ofstream(usb / "idVendor") << "1a86\n";
    std::ofstream(usb / "idProduct") << "7523\n";
    std::ofstream(usb / "manufacturer") << "Evil\x1b[2J\x07\n";
    std::ofstream(usb / "product") << "A\xc2\x9b"
                                      "31mB\n";
  }
  const std::string& Root() const { return dir_.Path(); }
  std::string Port() const { return "/dev/" + name_; }

 private:
  TempDir dir_;
  std::string name_;
};

TEST(PrintedText, TheListAsTextAndAsJson) {
  const HostileTree tree;
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Root());

  const ProgramRun text = RunCheckProgram({"--list"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_TRUE(Clean(text.out));
  EXPECT_EQ(text.out,
            "/dev/ttyACM" + kHostileShown + "  1a86:7523  Evil\\x1B[2J\\x07  A\\xC2\\x9B31mB\n");

  const ProgramRun asJson = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(asJson.exitCode, 0);
  EXPECT_TRUE(Clean(asJson.out));
  ASSERT_EQ(Lines(asJson.out).size(), 1u) << asJson.out;
  EXPECT_NE(asJson.out.find(R"("product":"A\u009b31mB")"), std::string::npos) << asJson.out;
  const json object = json::parse(asJson.out);
  EXPECT_EQ(object.value("manufacturer", ""), "Evil\x1b[2J\x07");
  // The byte that is no UTF-8 replaced; the name's own bytes are in port_hex.
  EXPECT_EQ(object.value("port", ""), "/dev/ttyACM\x1b]0;owned\x07\n\xef\xbf\xbd\xc2\x9b");
  EXPECT_EQ(object.value("port_hex", ""), "2f6465762f74747941434d1b5d303b6f776e6564070affc29b");
}

TEST(PrintedText, TheHintOfThePortsPresent) {
  const HostileTree tree;
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Root());
  const ProgramRun run = RunCheckProgram({"/dev/velbo7t-no-such-port"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(Clean(run.err));
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 4u) << run.err;
  EXPECT_EQ(lines[3], "velbo7t-check: hint: the ports present: /dev/ttyACM" + kHostileShown +
                          " (velbo7t-check --list)");
}

}  // namespace
