// What the QEMU guest found, through the kernel's own 8250 and FTDI drivers: each test reads the
// cases it needs from the one results file of the guest's boot (the fixture guest.boot,
// tools/guest/guest.sh). Which register sits behind which port is tools/guest/host.py's table;
// the cases themselves are tools/guest/cases.sh.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Deadline.h"

using Json = nlohmann::json;

namespace {

const Json& Results() {
  static const Json results = [] {
    std::ifstream file(VELBO_GUEST_RESULTS);
    return file ? Json::parse(file) : Json::object();
  }();
  return results;
}

// A case's record: exit, stdout, stderr, ms, cpu_ms. A case that did not run fails the test.
const Json& Case(const std::string& name) {
  static const Json none = Json::object();
  const Json& results = Results();
  if (!results.contains("cases")) {
    ADD_FAILURE() << "no results in " << VELBO_GUEST_RESULTS << " (did guest.boot run?)";
    return none;
  }
  const Json& cases = results["cases"];
  if (!cases.contains(name)) {
    ADD_FAILURE() << "the guest has no record of the case " << name;
    return none;
  }
  return cases[name];
}

std::string Text(const Json& record, const char* stream) {
  return record.contains(stream) ? record[stream].get<std::string>() : std::string();
}

// The JSON objects a case printed, one a line.
std::vector<Json> Objects(const Json& record) {
  std::vector<Json> objects;
  std::istringstream lines(Text(record, "stdout"));
  for (std::string line; std::getline(lines, line);) {
    const Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded()) {
      ADD_FAILURE() << "not a JSON line: " << line;
      continue;
    }
    objects.push_back(object);
  }
  return objects;
}

// The single check's object.
Json Outcome(const std::string& name) {
  const std::vector<Json> objects = Objects(Case(name));
  if (objects.size() != 1) {
    ADD_FAILURE() << name << " printed " << objects.size() << " objects:\n"
                  << Text(Case(name), "stdout") << Text(Case(name), "stderr");
    return Json::object();
  }
  return objects[0];
}

// The object of `port` among a list's or a scan's, or null.
Json Row(const std::vector<Json>& rows, const std::string& port) {
  for (const Json& row : rows)
    if (row.value("port", "") == port) return row;
  return Json();
}

std::string Describe(const std::string& name) {
  const Json& record = Case(name);
  return name + ": exit " + record.value("exit", Json()).dump() + "\n" + Text(record, "stdout") +
         Text(record, "stderr");
}

// --- the boot ------------------------------------------------------------------------------------

TEST(Boot, TheConsoleIsTtyS0) {
  EXPECT_EQ(Text(Case("sysfs.console"), "stdout"), "ttyS0\n");
  const Json& seconds = Results().value("seconds", Json::object());
  std::cout << "guest: first record after " << seconds.value("first_record", 0.0)
            << " s, all after " << seconds.value("total", 0.0) << " s\n";
}

// --- --list from the guest's sysfs ---------------------------------------------------------------

TEST(List, EveryPortWithWhatTheKernelKnows) {
  const std::vector<Json> rows = Objects(Case("list.json"));
  EXPECT_EQ(Case("list.json").value("exit", -1), 0);
  std::vector<std::string> ports;
  for (const Json& row : rows) ports.push_back(row.value("port", ""));
  // ttyS2 and ttyS3 are the kernel's placeholders with no UART behind them: never listed.
  EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0",
                                             "/dev/ttyUSB1", "/dev/ttyUSB2"}));
  for (const char* port : {"/dev/ttyS0", "/dev/ttyS1"}) {
    const Json row = Row(rows, port);
    EXPECT_EQ(row.value("driver", ""), "serial") << port;
    EXPECT_FALSE(row.contains("vid")) << port;
  }
  for (int n = 0; n < 3; ++n) {
    const std::string port = "/dev/ttyUSB" + std::to_string(n);
    const Json row = Row(rows, port);
    EXPECT_EQ(row.value("driver", ""), "ftdi_sio") << port;
    EXPECT_EQ(row.value("vid", ""), "0403") << port;
    EXPECT_EQ(row.value("pid", ""), "6001") << port;
    EXPECT_EQ(row.value("manufacturer", ""), "QEMU") << port;
    EXPECT_EQ(row.value("product", ""), "QEMU USB SERIAL") << port;
    EXPECT_EQ(row.value("serial", ""), "VELBO000" + std::to_string(n + 1)) << port;
    // Each on its own port of the xHCI's USB 2 root hub; one port an adapter, so no interface.
    EXPECT_EQ(row.value("location", ""), "1-" + std::to_string(n + 1)) << port;
    EXPECT_FALSE(row.contains("interface")) << port;
    // The guest runs no udev: no links under /dev/serial, and so no stable names.
    EXPECT_FALSE(row.contains("by_id")) << port;
    EXPECT_FALSE(row.contains("by_path")) << port;
  }
}

TEST(List, TheTextListSaysTheSame) {
  const std::string text = Text(Case("list.text"), "stdout");
  EXPECT_NE(text.find("/dev/ttyS1  serial"), std::string::npos) << text;
  EXPECT_NE(text.find("/dev/ttyUSB0  ftdi_sio  0403:6001  QEMU  QEMU USB SERIAL  serial VELBO0001"
                      "  at 1-1"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ttyS2"), std::string::npos) << text;
  EXPECT_EQ(text.find("ttyS3"), std::string::npos) << text;
}

TEST(List, TheConsoleIsMarked) {
  const std::vector<Json> rows = Objects(Case("list.json"));
  EXPECT_EQ(Row(rows, "/dev/ttyS0").value("console", false), true);
  EXPECT_EQ(Row(rows, "/dev/ttyS1").value("console", false), false);
}

TEST(List, AnUnpluggedAdapterIsGone) {
  const std::vector<Json> rows = Objects(Case("unplug.list"));
  EXPECT_TRUE(Row(rows, "/dev/ttyUSB2").is_null());
  EXPECT_FALSE(Row(rows, "/dev/ttyUSB1").is_null());
}

// --- the check identifies the register through each driver, at the speed it answers --------------

// The KKM number host.py gave its register `reg` (its velbo7t-sim options, in the results).
std::string KkmOf(const std::string& reg) {
  const Json options =
      Results().value("register_options", Json::object()).value(reg, Json::array());
  for (std::size_t i = 0; i + 1 < options.size(); ++i)
    if (options[i] == "--kkm") return options[i + 1].get<std::string>();
  ADD_FAILURE() << "host.py gave the register " << reg << " no KKM number";
  return "?";
}

struct Identify {
  const char* name;  // the guest's case
  const char* port;
  const char* reg;  // host.py's register behind the port
  int baud;
};

void PrintTo(const Identify& row, std::ostream* os) { *os << row.name; }

class CheckIdentifies : public ::testing::TestWithParam<Identify> {};

TEST_P(CheckIdentifies, AtTheSpeedTheRegisterAnswers) {
  const Identify& row = GetParam();
  const Json& record = Case(row.name);
  EXPECT_EQ(record.value("exit", -1), 0) << Describe(row.name);
  const Json outcome = Outcome(row.name);
  EXPECT_EQ(outcome.value("outcome", ""), "identified");
  EXPECT_EQ(outcome.value("port", ""), row.port);
  EXPECT_EQ(outcome.value("kkm_number", ""), KkmOf(row.reg));
  EXPECT_EQ(outcome.value("version", ""), "3.02");
  EXPECT_EQ(outcome.value("baud", 0), row.baud);
  // A register at 57600 is found by the fallback: the attempt at 9600 failed first.
  const Json attempts = outcome.value("attempts", Json::array());
  if (row.baud == 9600) {
    EXPECT_TRUE(attempts.empty()) << attempts;
  } else {
    ASSERT_EQ(attempts.size(), 1u) << attempts;
    EXPECT_EQ(attempts[0].value("baud", 0), 9600);
  }
}

// The register's own log: the speed its pty had when each request came, i.e. what the driver put
// on the wire. It answers only at its speeds, and the check's requests came at both.
TEST_P(CheckIdentifies, TheLineSpeedReachedTheRegister) {
  const Identify& row = GetParam();
  const Json log = Results()["registers"].value(row.reg, Json::array());
  ASSERT_FALSE(log.empty()) << "the register " << row.reg << " saw no request";
  std::set<std::string> speeds;
  for (const Json& line : log) {
    const std::string text = line.get<std::string>();
    const std::string answered = std::string("speed=") + std::to_string(row.baud) + " answered=yes";
    const auto at = text.find("speed=");
    ASSERT_NE(at, std::string::npos) << text;
    speeds.insert(text.substr(at, text.find(' ', at) - at));
    const bool atItsSpeed =
        text.find("speed=" + std::to_string(row.baud) + " ") != std::string::npos;
    EXPECT_EQ(text.find(answered) != std::string::npos, atItsSpeed) << text;
  }
  const std::set<std::string> expected = row.baud == 9600
                                             ? std::set<std::string>{"speed=9600"}
                                             : std::set<std::string>{"speed=9600", "speed=57600"};
  EXPECT_EQ(speeds, expected);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CheckIdentifies,
                         ::testing::Values(Identify{"ttyS1.9600", "/dev/ttyS1", "s1", 9600},
                                           Identify{"ttyS1.57600", "/dev/ttyS1", "s1_57600", 57600},
                                           Identify{"ttyUSB0.9600", "/dev/ttyUSB0", "u0", 9600},
                                           Identify{"ttyUSB1.57600", "/dev/ttyUSB1", "u1", 57600}),
                         [](const ::testing::TestParamInfo<Identify>& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// A line with nothing behind it: no link, both speeds tried and each said why.
TEST(CheckSilent, NoLinkWithBothAttempts) {
  for (const char* name : {"ttyS1.silent", "ttyUSB2.silent"}) {
    EXPECT_EQ(Case(name).value("exit", -1), 1) << Describe(name);
    const Json outcome = Outcome(name);
    EXPECT_EQ(outcome.value("outcome", ""), "link_failed") << name;
    const Json attempts = outcome.value("attempts", Json::array());
    ASSERT_EQ(attempts.size(), 2u) << name << attempts;
    EXPECT_EQ(attempts[0].value("baud", 0), 9600) << name;
    EXPECT_EQ(attempts[1].value("baud", 0), 57600) << name;
    for (const Json& attempt : attempts)
      EXPECT_EQ(attempt.value("error", "").rfind("no answer within ", 0), 0u) << name << attempt;
  }
}

// The diagnosis on the real drivers: silence, and a loopback's echo, which passes every frame
// check (its size and checksum are right) and is told by its bytes.
TEST(Diagnosis, SilenceAndAnEchoOnTheRealDrivers) {
  for (const char* name : {"ttyS1.silent", "ttyUSB2.silent"})
    EXPECT_EQ(Outcome(name).value("diagnosis", Json::object()).value("code", ""), "silent")
        << Describe(name);
  const std::string said = Text(Case("ttyS1.silent.text"), "stderr");
  EXPECT_NE(said.find("velbo7t-check: diagnosis: nothing came back at either speed"),
            std::string::npos)
      << said;

  EXPECT_EQ(Case("ttyS1.echo").value("exit", -1), 1) << Describe("ttyS1.echo");
  const Json echo = Outcome("ttyS1.echo");
  EXPECT_EQ(echo.value("outcome", ""), "link_failed") << echo;
  // The specified reasons stay: an echoed request is a reply to another command.
  for (const Json& attempt : echo.value("attempts", Json::array()))
    EXPECT_EQ(attempt.value("error", ""), "a reply to another command") << attempt;
  EXPECT_EQ(echo.value("diagnosis", Json::object()).value("code", ""), "echo") << echo;
}

// --- the line as it was --------------------------------------------------------------------------

TEST(Line, SettingsPutBackAfterACheck) {
  const std::string before = Text(Case("stty.before"), "stdout");
  const std::string after = Text(Case("stty.after"), "stdout");
  // The guest gave the port settings of its own, no check's and no default.
  EXPECT_NE(before.find("speed 4800 baud"), std::string::npos) << before;
  EXPECT_NE(before.find(" cs7 "), std::string::npos) << before;
  EXPECT_EQ(Case("ttyS1.9600").value("exit", -1), 0) << Describe("ttyS1.9600");
  EXPECT_EQ(after, before);
}

// The modem-line writes in QEMU's trace while one check ran on a silent line: the kernel raises
// DTR and RTS at the open, the check drops both at set-up, and nothing raises them again until
// the close. Prints the pulse's length.
struct LineState {
  double ms;
  bool dtr;
  bool rts;
};

std::vector<LineState> ModemLines(const std::string& window) {
  std::vector<LineState> states;
  bool dtr = false, rts = false;
  for (const Json& event : Results()["modem_lines"].value(window, Json::array())) {
    const int value = event.value("value", 0);
    if (event.value("kind", "") == "mcr") {
      dtr = (value & 0x01) != 0;
      rts = (value & 0x02) != 0;
    } else {  // FTDI SET_MODEM_CTRL: a mask in the high byte, the levels in the low one
      if (value & 0x100) dtr = (value & 0x01) != 0;
      if (value & 0x200) rts = (value & 0x02) != 0;
    }
    states.push_back({event.value("ms", 0.0), dtr, rts});
  }
  return states;
}

TEST(Line, DtrAndRtsOffAfterSetUp) {
  for (const char* window : {"ttyS1.lines", "ttyUSB2.lines"}) {
    EXPECT_EQ(Case(window).value("exit", -1), 1) << Describe(window);
    const std::vector<LineState> states = ModemLines(window);
    std::size_t raised = 0;
    while (raised < states.size() && !(states[raised].dtr && states[raised].rts)) ++raised;
    ASSERT_LT(raised, states.size()) << window << ": the open raised no line in the trace";
    std::size_t dropped = raised;
    while (dropped < states.size() && (states[dropped].dtr || states[dropped].rts)) ++dropped;
    ASSERT_LT(dropped, states.size()) << window << ": DTR and RTS never both went off";
    for (std::size_t i = dropped; i < states.size(); ++i)
      EXPECT_FALSE(states[i].dtr || states[i].rts)
          << window << ": raised again at " << states[i].ms << " ms";
    std::cout << window << ": DTR and RTS up for " << states[dropped].ms - states[raised].ms
              << " ms after the open\n";
  }
}

// --- exclusive use -------------------------------------------------------------------------------

TEST(Exclusive, ASecondCheckIsBusyForRootAndForAUser) {
  for (const char* name : {"excl.root", "excl.user"}) {
    EXPECT_EQ(Case(name).value("exit", -1), 2) << Describe(name);
    const Json outcome = Outcome(name);
    EXPECT_EQ(outcome.value("outcome", ""), "open_failed") << name;
    // Busy as the system says it (EBUSY), or as the tool finds it before asking the system.
    const bool busy =
        outcome.value("system_error", 0) == 16 ||
        outcome.value("system_message", "").find("in use by another program") != std::string::npos;
    EXPECT_TRUE(busy) << Describe(name);
  }
  EXPECT_EQ(Case("excl.user").value("uid", 0), 1000);
  // The first check ran on undisturbed: two unanswered attempts, the line never lost.
  const Json first = Outcome("excl.first");
  EXPECT_EQ(first.value("outcome", ""), "link_failed") << Describe("excl.first");
  for (const Json& attempt : first.value("attempts", Json::array()))
    EXPECT_EQ(attempt.value("error", "").rfind("no answer within ", 0), 0u) << attempt;
}

std::string HolderPid() {
  std::string pid = Text(Case("holder.pid"), "stdout");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return pid;
}

TEST(Exclusive, AHeldPortIsLeftAloneNamingItsHolder) {
  const std::string pid = HolderPid();
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(Case("holder.check").value("exit", -1), 2) << Describe("holder.check");
  const Json outcome = Outcome("holder.check");
  EXPECT_EQ(outcome.value("outcome", ""), "open_failed");
  EXPECT_EQ(outcome.value("system_error", 0), 16) << outcome;
  EXPECT_EQ(outcome.value("busy", Json::object()).value("pid", 0), std::stoi(pid)) << outcome;
  EXPECT_EQ(outcome.value("busy", Json::object()).value("name", ""), "guest-helper") << outcome;
  const std::string said = Text(Case("holder.text"), "stderr");
  EXPECT_NE(said.find("/dev/ttyS1 is in use by another program: process " + pid +
                      " (guest-helper) has it open"),
            std::string::npos)
      << said;

  const Json listed = Row(Objects(Case("holder.list")), "/dev/ttyS1");
  EXPECT_EQ(listed.value("busy", Json::object()).value("pid", 0), std::stoi(pid)) << listed;
  EXPECT_EQ(listed.value("busy", Json::object()).value("name", ""), "guest-helper") << listed;
}

// --- the scan of every listed port ---------------------------------------------------------------

void ExpectRegistersFound(const std::vector<Json>& rows, const std::string& name) {
  EXPECT_EQ(Row(rows, "/dev/ttyUSB0").value("kkm_number", ""), KkmOf("u0")) << name;
  EXPECT_EQ(Row(rows, "/dev/ttyUSB1").value("kkm_number", ""), KkmOf("u1")) << name;
  EXPECT_EQ(Row(rows, "/dev/ttyUSB1").value("baud", 0), 57600) << name;
  EXPECT_EQ(Row(rows, "/dev/ttyUSB2").value("outcome", ""), "link_failed") << name;
}

TEST(Scan, FindsTheRegistersOnBothDrivers) {
  EXPECT_EQ(Case("scan.all").value("exit", -1), 0) << Describe("scan.all");
  const std::vector<Json> rows = Objects(Case("scan.all"));
  EXPECT_EQ(Row(rows, "/dev/ttyS1").value("kkm_number", ""), KkmOf("s1")) << Describe("scan.all");
  ExpectRegistersFound(rows, "scan.all");
}

TEST(Scan, NeverChecksTheConsole) {
  for (const char* name : {"scan.all", "holder.scan"}) {
    const Json console = Row(Objects(Case(name)), "/dev/ttyS0");
    ASSERT_FALSE(console.is_null()) << name << ": no row for ttyS0";
    EXPECT_EQ(console.value("outcome", ""), "skipped") << name << ": " << console;
  }
}

TEST(Scan, LeavesAHeldPortAloneNamingItsHolder) {
  const std::vector<Json> rows = Objects(Case("holder.scan"));
  const Json held = Row(rows, "/dev/ttyS1");
  // Refused as the single check refuses it: not opened, the holder named.
  EXPECT_EQ(held, Outcome("holder.check"));
  EXPECT_EQ(held.value("outcome", ""), "open_failed") << held;
  EXPECT_EQ(held.value("busy", Json::object()).value("pid", 0), std::stoi(HolderPid())) << held;
  ExpectRegistersFound(rows, "holder.scan");
}

TEST(Exclusive, ALockFileOfALivingOwnerMakesThePortBusyAndAStaleOneIsTakenOver) {
  const Json live = Outcome("lock.live");
  EXPECT_EQ(live.value("outcome", ""), "open_failed") << live;
  EXPECT_EQ(live.value("system_error", 0), 16) << live;
  EXPECT_EQ(live.value("busy", Json::object()).value("pid", 0), std::stoi(HolderPid())) << live;
  const Json stale = Outcome("lock.stale");
  EXPECT_EQ(stale.value("outcome", ""), "identified") << stale;
  EXPECT_EQ(stale.value("kkm_number", ""), KkmOf("u0")) << stale;
  // The stale file was replaced by the check's own, and that went with the check.
  EXPECT_EQ(Text(Case("lock.after"), "stdout").find("LCK..ttyUSB0"), std::string::npos)
      << Text(Case("lock.after"), "stdout");
}

// --- the adapter unplugged mid-check -------------------------------------------------------------

TEST(Unplug, TheCheckEndsPromptlySayingTheDeviceWentAway) {
  const Json& record = Case("unplug.check");
  EXPECT_EQ(record.value("exit", -1), 1) << Describe("unplug.check");
  EXPECT_FALSE(record.value("timed_out", true));
  // It ends instead of waiting on a line that is gone; how soon the loss cut its read short is
  // bounded below, by the read's own time.
  EXPECT_LT(record.value("ms", 99999), kSlack.count()) << Describe("unplug.check");
  // Unplugged as the first request reached the line: the wait for its answer ends on the loss,
  // well within its 200 ms, and the next speed's set-up fails at once.
  const std::string reasons = Text(record, "stderr");
  for (const char* speed : {"9600", "57600"})
    EXPECT_NE(reasons.find(std::string("\nvelbo7t-check: at ") + speed +
                           " baud: the device went away (Input/output error)\n"),
              std::string::npos)
        << reasons;
  std::smatch read;
  ASSERT_TRUE(std::regex_search(reasons, read, std::regex(R"(has read 0, time read (\d+) )")))
      << reasons;
  EXPECT_LT(std::stoi(read[1]), 200) << reasons;
}

// --- a break on the line -------------------------------------------------------------------------

Json Counters(const std::string& name) {
  const std::vector<Json> objects = Objects(Case(name));
  return objects.size() == 1 ? objects[0] : Json::object();
}

TEST(Break, TheDriverCountsIt) {
  const Json before = Counters("break.before");
  const Json after = Counters("break.after");
  ASSERT_TRUE(before.contains("brk")) << Describe("break.before");
  ASSERT_TRUE(after.contains("brk")) << Describe("break.after");
  EXPECT_EQ(after["brk"].get<int>() - before["brk"].get<int>(), 1);
  // QEMU's 8250 model makes no framing or parity errors.
  EXPECT_EQ(after["frame"], before["frame"]);
  EXPECT_EQ(after["parity"], before["parity"]);
}

// The trace's line-error lines: one after each attempt on a driver that counts them.
std::vector<std::string> LineErrorLines(const std::string& name) {
  std::vector<std::string> found;
  std::istringstream lines(Text(Case(name), "stderr"));
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("line errors at ");
    if (at != std::string::npos) found.push_back(line.substr(at));
  }
  return found;
}

TEST(Break, TheDiagnosisNamesIt) {
  const Json outcome = Outcome("break.check");
  const Json diagnosis = outcome.value("diagnosis", Json::object());
  EXPECT_NE(diagnosis.value("text", "").find("the driver counted line errors: break"),
            std::string::npos)
      << outcome;
}
TEST(Break, TheTraceTellsItInItsAttempt) {
  const std::vector<std::string> lines = LineErrorLines("break.check");
  ASSERT_EQ(lines.size(), 2u) << Describe("break.check");
  int breaks = 0;
  for (const std::string& line : lines) breaks += line.find(": break") != std::string::npos;
  EXPECT_EQ(breaks, 1) << Describe("break.check");
}

TEST(Break, EachAttemptOfAQuietLineHasNone) {
  for (const char* name : {"ttyS1.silent", "ttyUSB2.silent"})
    EXPECT_EQ(LineErrorLines(name), (std::vector<std::string>{"line errors at 9600 baud: none",
                                                              "line errors at 57600 baud: none"}))
        << Describe(name);
  for (const char* name : {"ttyS1.9600", "ttyUSB0.9600"})
    EXPECT_EQ(LineErrorLines(name), std::vector<std::string>{"line errors at 9600 baud: none"})
        << Describe(name);
}

// --- --wait: an adapter plugged in while the check waits
// ------------------------------------------

// The port an adapter plugged in got, as the check said it appeared ("" when it did not say so).
std::string AppearedPort(const std::string& name) {
  const std::regex appeared("velbo7t-check: (/dev/ttyUSB[0-9]+) appeared\\n");
  const std::string err = Text(Case(name), "stderr");
  std::smatch match;
  return std::regex_search(err, match, appeared) ? match[1].str() : std::string();
}

TEST(Wait, TheAdapterPluggedInIsFoundAndTheRegisterBehindItIdentified) {
  const Json& record = Case("wait.plugged");
  EXPECT_EQ(record.value("exit", -1), 0) << Describe("wait.plugged");
  EXPECT_EQ(Text(record, "stderr")
                .rfind("velbo7t-check: waiting 30 seconds for a serial port to appear\n", 0),
            0u)
      << Describe("wait.plugged");
  const std::string port = AppearedPort("wait.plugged");
  ASSERT_NE(port, "") << Describe("wait.plugged");
  // What --list knows of it, once the driver has it: on the controller's fourth port.
  EXPECT_NE(Text(record, "stderr")
                .find("velbo7t-check: checking " + port +
                      "  ftdi_sio  0403:6001  QEMU  QEMU USB SERIAL  serial VELBO0004  at 1-4\n"),
            std::string::npos)
      << Describe("wait.plugged");
  const Json outcome = Outcome("wait.plugged");
  EXPECT_EQ(outcome.value("outcome", ""), "identified");
  EXPECT_EQ(outcome.value("port", ""), port);
  EXPECT_EQ(outcome.value("kkm_number", ""), KkmOf("u3"));
  // The wait sleeps in the kernel's socket: the program's time is its check's, not seconds of
  // polling (the port settles 2 s before its check).
  std::cout << "guest: wait.plugged took " << record.value("ms", 0) << " ms, "
            << record.value("cpu_ms", 0) << " ms of CPU\n";
  EXPECT_LT(record.value("cpu_ms", 0), record.value("ms", 0) / 2) << Describe("wait.plugged");
}

TEST(Wait, AnAdapterTakenAwayBeforeItsCheckIsNamed) {
  const Json& record = Case("wait.gone");
  EXPECT_EQ(record.value("exit", -1), 2) << Describe("wait.gone");
  const std::string port = AppearedPort("wait.gone");
  ASSERT_NE(port, "") << Describe("wait.gone");
  EXPECT_NE(Text(record, "stderr").find("velbo7t-check: " + port + " appeared and went away\n"),
            std::string::npos)
      << Describe("wait.gone");
  EXPECT_EQ(Text(record, "stdout"), "") << Describe("wait.gone");
  // Nothing opened the port in the second the test watched it while the check waited.
  EXPECT_EQ(Case("wait.gone.unopened").value("exit", -1), 1) << Describe("wait.gone.unopened");
}

TEST(Wait, NoAdapterInTimeIsExit1) {
  const Json& record = Case("wait.none");
  EXPECT_EQ(record.value("exit", -1), 1) << Describe("wait.none");
  EXPECT_EQ(Text(record, "stderr"),
            "velbo7t-check: waiting 1 second for a serial port to appear\n"
            "velbo7t-check: no serial port appeared within 1 second\n");
  EXPECT_LT(record.value("cpu_ms", 0), 500) << Describe("wait.none");
}

}  // namespace
