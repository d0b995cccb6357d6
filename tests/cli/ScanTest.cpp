// --scan: the check on many ports at once, against virtual registers and silent lines on
// pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include <unistd.h>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "EnvVar.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

using nlohmann::json;

const std::string kMissing = "/dev/velbo7t-no-such-port";

sim::RegisterConfig FastRegister() { return RegisterOf({3, 10}, 310, Bytes("57600057"), {57600}); }

TEST(Scan, TableHasOneRowAPortInTheOrderGiven) {
  sim::VirtualRegister plain(PlainRegister());
  sim::VirtualRegister fast(FastRegister());
  PtyLine silent;
  const ProgramRun run =
      RunCheckProgram({"--scan", silent.Path(), fast.SlavePath(), kMissing, plain.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const std::regex header(R"(PORT +OUTCOME +KKM NUMBER +VERSION +BAUD +REASON)");
  EXPECT_TRUE(std::regex_match(lines[0], header)) << lines[0];
  // A failed row says why in a few words: its diagnosis, or the system's reason.
  const std::vector<std::string> cells[] = {
      {silent.Path(), "no link", "-", "-", "-", "silent: no answer at 9600 or 57600 baud"},
      {fast.SlavePath(), "identified", "57600057", "3.1", "57600", "-"},
      {kMissing, "cannot open", "-", "-", "-", "No such file or directory"},
      {plain.SlavePath(), "identified", "12345678", "3.02", "9600", "-"},
  };
  // The columns line up: every cell starts where its header does.
  const std::size_t starts[] = {0,
                                lines[0].find("OUTCOME"),
                                lines[0].find("KKM NUMBER"),
                                lines[0].find("VERSION"),
                                lines[0].find("BAUD"),
                                lines[0].find("REASON")};
  for (std::size_t r = 0; r < 4; ++r) {
    const std::string& line = lines[r + 1];
    for (std::size_t c = 0; c < 6; ++c) {
      EXPECT_EQ(line.compare(starts[c], cells[r][c].size(), cells[r][c]), 0)
          << "row " << r << " column " << c << ": " << line;
      if (c > 0) {
        EXPECT_EQ(line.compare(starts[c] - 2, 2, "  "), 0) << line;
      }
    }
  }
}

// The wait of an unanswered attempt is measured, so two runs may differ in it by a few ms.
std::string WithoutMeasuredWait(const std::string& text) {
  static const std::regex wait("no answer within [0-9]+ ms");
  return std::regex_replace(text, wait, "no answer within N ms");
}

// Each --json row is byte for byte what the single check prints for that port, but for the
// measured wait of an unanswered attempt.
TEST(Scan, JsonRowsAreTheSingleChecksObjects) {
  sim::VirtualRegister plain(PlainRegister());
  sim::VirtualRegister fast(FastRegister());
  PtyLine silent;
  const std::vector<std::string> ports = {plain.SlavePath(), kMissing, silent.Path(),
                                          fast.SlavePath(),  "0",      "99999999999"};
  std::vector<std::string> args = {"--scan", "--json"};
  args.insert(args.end(), ports.begin(), ports.end());
  const ProgramRun scan = RunCheckProgram(args);
  EXPECT_EQ(scan.exitCode, 0);
  EXPECT_EQ(scan.err, "");
  const std::vector<std::string> rows = Lines(scan.out);
  ASSERT_EQ(rows.size(), ports.size()) << scan.out;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const ProgramRun single = RunCheckProgram({"--json", ports[i]});
    EXPECT_EQ(WithoutMeasuredWait(rows[i] + "\n"), WithoutMeasuredWait(single.out)) << ports[i];
    EXPECT_TRUE(json::accept(rows[i])) << rows[i];
  }
}

struct ExitCase {
  const char* name;
  std::vector<std::string> kinds;  // "register", "silent", "missing"
  int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ScanExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ScanExit, SaysWhetherAnyRegisterWasFoundOrAnyPortOpened) {
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::unique_ptr<PtyLine>> lines;
  std::vector<std::string> args = {"--scan"};
  for (const std::string& kind : GetParam().kinds) {
    if (kind == "register") {
      registers.push_back(std::make_unique<sim::VirtualRegister>(PlainRegister()));
      args.push_back(registers.back()->SlavePath());
    } else if (kind == "silent") {
      lines.push_back(std::make_unique<PtyLine>());
      args.push_back(lines.back()->Path());
    } else {
      args.push_back(kMissing);
    }
  }
  const ProgramRun run = RunCheckProgram(args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
  EXPECT_EQ(Lines(run.out).size(), GetParam().kinds.size() + 1) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ScanExit,
    ::testing::Values(ExitCase{"register_among_failures", {"missing", "silent", "register"}, 0},
                      ExitCase{"only_a_register", {"register"}, 0},
                      ExitCase{"silent_and_missing", {"missing", "silent"}, 1},
                      ExitCase{"only_silent", {"silent", "silent"}, 1},
                      ExitCase{"only_missing", {"missing", "missing"}, 2}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Scan, UsageErrors) {
  for (const auto& args :
       {std::vector<std::string>{"--scan", "--demo"}, std::vector<std::string>{"--scan", "--list"},
        std::vector<std::string>{"--list", "3"}, std::vector<std::string>{"--list", "--trace"},
        std::vector<std::string>{"--scan", "--log"}}) {
    const ProgramRun run = RunCheckProgram(args);
    EXPECT_EQ(run.exitCode, 64) << args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: velbo7t-check"), std::string::npos) << run.err;
  }
}

// One device under several names (the same name twice, a link to it, a path through "..") is
// checked once, and every name gets its row under its own name: none turns busy against another.
TEST(Scan, OneDeviceUnderSeveralNamesIsCheckedOnce) {
  sim::VirtualRegister plain(PlainRegister());
  const ProgramRun single = RunCheckProgram({plain.SlavePath()});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const std::uint64_t oneCheck = plain.RequestCount();

  TempDir dir;
  const std::string link = dir.File("register");
  ASSERT_EQ(symlink(plain.SlavePath().c_str(), link.c_str()), 0);
  const std::string dotted = "/dev/.." + plain.SlavePath();
  const std::vector<std::string> ports = {plain.SlavePath(), link,   kMissing,
                                          plain.SlavePath(), dotted, kMissing};
  std::vector<std::string> args = {"--scan", "--json"};
  args.insert(args.end(), ports.begin(), ports.end());
  const ProgramRun scan = RunCheckProgram(args);
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  const std::vector<std::string> rows = Lines(scan.out);
  ASSERT_EQ(rows.size(), ports.size()) << scan.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    EXPECT_EQ(row["port"], ports[i]);
    EXPECT_EQ(row["outcome"], ports[i] == kMissing ? "open_failed" : "identified") << rows[i];
  }
  EXPECT_EQ(plain.RequestCount() - oneCheck, oneCheck) << "the register was checked more than once";
}

// Silent lines are checked at the same time: eight take about as long as one.
TEST(Scan, SilentLinesAreCheckedAtOnce) {
  PtyLine one;
  const ProgramRun single = RunCheckProgram({one.Path()});
  ASSERT_EQ(single.exitCode, 1);

  std::vector<std::unique_ptr<PtyLine>> lines;
  std::vector<std::string> args = {"--scan"};
  for (int i = 0; i < 8; ++i) {
    lines.push_back(std::make_unique<PtyLine>());
    args.push_back(lines.back()->Path());
  }
  const ProgramRun scan = RunCheckProgram(args);
  EXPECT_EQ(scan.exitCode, 1);
  // One after the other they would take eight times as long.
  EXPECT_LT(scan.elapsed.count(), 3 * single.elapsed.count())
      << "scan " << scan.elapsed.count() << " ms, one check " << single.elapsed.count() << " ms";
}

// The whole bench through the program: 256 lines, registers on three of them (one only at 57600),
// the rest silent.
TEST(Scan, TwoHundredFiftySixPortsFindTheThreeRegisters) {
  const std::vector<std::pair<std::size_t, sim::RegisterConfig>> placed = {
      {4, RegisterOf({3, 2}, 302, Bytes("00000404"))},
      {17, FastRegister()},
      {230, RegisterOf({3, 4}, 400, Bytes("40000230"))},
  };
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::unique_ptr<PtyLine>> silent;
  std::vector<std::string> args = {"--scan", "--json"};
  for (std::size_t i = 0; i < 256; ++i) {
    bool isRegister = false;
    for (const auto& [at, config] : placed) {
      if (at != i) continue;
      registers.push_back(std::make_unique<sim::VirtualRegister>(config));
      args.push_back(registers.back()->SlavePath());
      isRegister = true;
    }
    if (!isRegister) {
      silent.push_back(std::make_unique<PtyLine>());
      args.push_back(silent.back()->Path());
    }
  }
  const ProgramRun run = RunCheckProgram(args, std::chrono::seconds(20));
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 256u) << run.out;
  const std::map<std::size_t, std::tuple<std::string, std::string, int>> expected = {
      {4, {"00000404", "3.02", 9600}},
      {17, {"57600057", "3.1", 57600}},
      {230, {"40000230", "4", 9600}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    EXPECT_EQ(row["port"], args[i + 2]);
    const auto it = expected.find(i);
    if (it == expected.end()) {
      EXPECT_EQ(row["outcome"], "link_failed") << rows[i];
      continue;
    }
    EXPECT_EQ(row["outcome"], "identified") << rows[i];
    EXPECT_EQ(row["kkm_number"], std::get<0>(it->second));
    EXPECT_EQ(row["version"], std::get<1>(it->second));
    EXPECT_EQ(row["baud"], std::get<2>(it->second));
  }
  // A generous bound: all at once, not 253 silent checks one after the other (about 100 s).
  EXPECT_LT(run.elapsed.count(), 4000);
}

TEST(Scan, ProgressLineOnlyOnATerminalAndClearedAtTheEnd) {
  sim::VirtualRegister plain(PlainRegister());
  PtyLine silent;
  const std::vector<std::string> args = {"--scan", plain.SlavePath(), silent.Path()};

  const ProgramRun onTerminal = RunCheckProgramOnTerminal(args);
  EXPECT_EQ(onTerminal.exitCode, 0);
  EXPECT_NE(onTerminal.err.find("\rvelbo7t-check: checking 2 ports, 0 done"), std::string::npos)
      << onTerminal.err;
  EXPECT_NE(onTerminal.err.find("\rvelbo7t-check: checking 2 ports, 2 done"), std::string::npos)
      << onTerminal.err;
  // It ends blanked out, the cursor at the start of the line and nothing else written after.
  const std::string shown = "velbo7t-check: checking 2 ports, 2 done";
  const std::string cleared = "\r" + std::string(shown.size(), ' ') + "\r";
  ASSERT_GE(onTerminal.err.size(), cleared.size());
  EXPECT_EQ(onTerminal.err.substr(onTerminal.err.size() - cleared.size()), cleared);
  EXPECT_EQ(onTerminal.err.find('\n'), std::string::npos);

  const ProgramRun toPipe = RunCheckProgram(args);
  EXPECT_EQ(toPipe.exitCode, 0);
  EXPECT_EQ(toPipe.err, "");
  EXPECT_EQ(WithoutMeasuredWait(toPipe.out), WithoutMeasuredWait(onTerminal.out));
}

TEST(Scan, TraceComesAfterTheTableUnderEachPortsName) {
  sim::VirtualRegister plain(PlainRegister());
  PtyLine silent;
  const ProgramRun run = RunCheckProgram({"--scan", "--trace", silent.Path(), plain.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out).size(), 3u);
  const std::string silentHead = "velbo7t-check: trace of " + silent.Path() + "\n";
  const std::string plainHead = "velbo7t-check: trace of " + plain.SlavePath() + "\n";
  const std::size_t a = run.err.find(silentHead);
  const std::size_t b = run.err.find(plainHead);
  ASSERT_EQ(a, 0u) << run.err;
  ASSERT_NE(b, std::string::npos) << run.err;
  const std::string silentTrace = run.err.substr(a, b - a);
  const std::string plainTrace = run.err.substr(b);
  // The silent line was tried at both speeds and heard nothing; the register answered at once.
  EXPECT_NE(silentTrace.find("] setup 57600 baud\n"), std::string::npos) << silentTrace;
  EXPECT_NE(silentTrace.find("] RX (nothing)\n"), std::string::npos) << silentTrace;
  EXPECT_EQ(plainTrace.find("57600"), std::string::npos) << plainTrace;
  EXPECT_NE(plainTrace.find("] RX 00"), std::string::npos) << plainTrace;
}

// Many ports failing at once into one event log: every line is a whole record.
TEST(Scan, LogKeepsEveryRecordWhole) {
  TempDir dir;
  const std::string log = dir.File("velbo.log");
  sim::RegisterConfig config = PlainRegister();
  config.speeds = {9600, 57600};
  config.faults[0x04] = sim::FaultSpec{sim::Fault::BadChecksum};
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::string> args = {"--scan", "--log", log};
  for (int i = 0; i < 12; ++i) {
    registers.push_back(std::make_unique<sim::VirtualRegister>(config));
    args.push_back(registers.back()->SlavePath());
  }
  const ProgramRun run = RunCheckProgram(args);
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(ReadWholeFile(log));
  EXPECT_EQ(lines.size(), 36u);  // one at each speed on every port, then its diagnosis
  // Each record after the name of its port; the record itself as a single check writes it.
  const std::string stamp = R"(([^:]+): \d{4}:\d{1,2}:\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} )";
  const std::regex record(stamp + "DevNum=0, Code=2, Msg=" + Cp1251Of("Ошибка интерфейса") +
                          R"(, DbgMsg =CVelbo::getPacket: ERROR ks)");
  const std::regex diagnosis(stamp + "Diagnosis=noise, Text=.+");
  std::map<std::string, int> perPort;
  std::map<std::string, int> diagnosed;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, record))
      ++perPort[m[1]];
    else if (std::regex_match(line, m, diagnosis))
      ++diagnosed[m[1]];
    else
      ADD_FAILURE() << line;
  }
  std::map<std::string, int> expected;
  for (const auto& reg : registers) expected[reg->SlavePath()] = 2;
  EXPECT_EQ(perPort, expected);
  for (auto& port : expected) port.second = 1;
  EXPECT_EQ(diagnosed, expected);
}

// Without PORT the scan takes the listed ports.
TEST(Scan, WithoutPortsScansTheListedOnes) {
  namespace fs = std::filesystem;
  TempDir tree;
  // One USB adapter whose device node this machine does not have.
  const fs::path usb = fs::path(tree.Path()) / "devices" / "usb1" / "1-1";
  const fs::path port = usb / "1-1:1.0" / "ttyUSB97";
  fs::create_directories(port / "tty" / "ttyUSB97");
  fs::create_directories(fs::path(tree.Path()) / "bus" / "usb-serial");
  fs::create_directory_symlink("../../../../../bus/usb-serial", port / "subsystem");
  fs::create_directory_symlink("../../../ttyUSB97", port / "tty" / "ttyUSB97" / "device");
  fs::create_directories(fs::path(tree.Path()) / "class" / "tty");
  fs::create_directory_symlink("../../devices/usb1/1-1/1-1:1.0/ttyUSB97/tty/ttyUSB97",
                               fs::path(tree.Path()) / "class" / "tty" / "ttyUSB97");
  ASSERT_FALSE(fs::exists("/dev/ttyUSB97"));

  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ProgramRun run = RunCheckProgram({"--scan", "--json"});
  EXPECT_EQ(run.exitCode, 2);
  ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
  const json row = json::parse(run.out);
  EXPECT_EQ(row["port"], "/dev/ttyUSB97");
  EXPECT_EQ(row["outcome"], "open_failed");

  TempDir empty;
  const ScopedEnv none("VELBO7T_SYSFS", empty.Path());
  const ProgramRun nothing = RunCheckProgram({"--scan"});
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "velbo7t-check: no serial ports found\n");
}

// The kernel's console in a tree whose ports no host has (so that nothing real could be opened
// whatever the scan did): a scan of every port leaves it alone with a row that says so; named on
// the command line it is checked as asked.
TEST(Scan, TheSystemConsoleIsLeftAloneUnlessNamed) {
  TempDir tree;
  AddAbsentPortAndConsole(tree.Path());
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyUSB97"));
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyUSB98"));
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());

  const ProgramRun list = RunCheckProgram({"--list"});
  EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"/dev/ttyUSB97", "/dev/ttyUSB98  console"}));

  const ProgramRun asJson = RunCheckProgram({"--scan", "--json"});
  EXPECT_EQ(asJson.exitCode, 2);  // a port left alone counts as not opened
  const std::vector<std::string> rows = Lines(asJson.out);
  ASSERT_EQ(rows.size(), 2u) << asJson.out;
  EXPECT_EQ(nlohmann::json::parse(rows[0])["outcome"], "open_failed");
  EXPECT_EQ(rows[1], R"j({"outcome":"skipped","port":"/dev/ttyUSB98",)j"
                     R"j("reason":"the system console (checked only when named)"})j");

  const ProgramRun table = RunCheckProgram({"--scan"});
  EXPECT_EQ(table.exitCode, 2);
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_EQ(lines.size(), 3u) << table.out;
  EXPECT_TRUE(std::regex_match(
      lines[2],
      std::regex(
          R"re(/dev/ttyUSB98 +skipped +- +- +- +the system console \(checked only when named\))re")))
      << lines[2];

  // Named, it is checked: the system is asked to open it, and says there is no such device.
  const ProgramRun named = RunCheckProgram({"--scan", "--json", "/dev/ttyUSB98"});
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(nlohmann::json::parse(named.out)["outcome"], "open_failed") << named.out;
  EXPECT_EQ(nlohmann::json::parse(named.out)["system_message"], "No such file or directory");
}

}  // namespace
