// velbo7t-check.exe on a COM port, as a script runs it: what it prints, byte for byte, and its exit
// code, with the registers of scenarios.txt on the other end. The program's table of cases
// (ProgramCases.h) runs here for the rows with a port; beside it what only Windows shows: ports
// named by number and by device name, the ANSI code page of the locale when no console is there,
// the reasons and hints naming \\.\COMn, the event log's CR LF, ports that lead to no serial
// device. Without a console, as here, the program writes in the system's ANSI code page unless
// --encoding says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "CheckProgram.h"
#include "Headlines.h"
#include "JsonLine.h"
#include "ProgramCases.h"
#include "TempDir.h"
#include "TestPort.h"

namespace {

using wintest::RunCheckProgram;
using wintest::ThisScenario;

std::string Port() { return std::to_string(ThisScenario().port); }

// "Номер ККМ n\nВерсия ККМ v\n" in UTF-8, for the scenario's register.
std::string IdentifiedUtf8(const std::string& version) {
  return u8"Номер ККМ " + ThisScenario().Option("--kkm") + u8"\nВерсия ККМ " + version + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The program's table of cases (ProgramCases.h), for the rows whose register has a port.
std::vector<ProgramCase> RowsWithAPort() {
  std::vector<ProgramCase> rows;
  for (const ProgramCase& c : ProgramCases())
    if (ScenarioNamed(c.scenario).port > 0) rows.push_back(c);
  return rows;
}

class ProgramCaseOn : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCaseOn, ComPort) {
  std::vector<std::string> args = GetParam().args;
  args.push_back(Port());
  ExpectProgramCase(GetParam(), RunCheckProgram(args), std::nullopt, wintest::Cp1251);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramCaseOn, ::testing::ValuesIn(RowsWithAPort()),
                         [](const auto& row) { return row.param.name; });

// How the program names the scenario's port in its reasons.
std::string DeviceName() { return "\\\\.\\COM" + Port(); }

// By number the table's HighPort_Utf8 has it.
TEST(HighPort_CheckProgram, IdentifiedByName) {
  for (const std::string& port : {"COM" + Port(), "\\\\.\\COM" + Port()}) {
    SCOPED_TRACE(port);
    const auto run = RunCheckProgram({"--encoding", "utf-8", port});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, IdentifiedUtf8("3.02"));
    EXPECT_EQ(run.err, "");
  }
}

// A bare COMn above 9 is no device name to Windows: the program opens it as \\.\COMn.
TEST(HighPort_CheckProgram, BareComAbove9IsOpenedAsDeviceName) {
  const auto run = RunCheckProgram({"--json", "com" + Port()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.out, "\"port\":\"\\\\\\\\.\\\\com" + Port() + "\"")) << run.out;
}

// Under a Russian locale the ANSI code page is Windows-1251.
TEST(RussianLocale_CheckProgram, NoConsoleWritesWindows1251) {
  const auto run = RunCheckProgram({Port()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Hex(run.out), Hex(wintest::Cp1251(IdentifiedUtf8("3.02"))));
}

// Under an English one Cyrillic has no character and only the digits come through, never the raw
// Windows-1251 bytes.
TEST(EnglishLocale_CheckProgram, NoConsoleConvertsNotRaw) {
  const auto run = RunCheckProgram({Port()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out, wintest::Cp1251(IdentifiedUtf8("3.02")));
  EXPECT_TRUE(Contains(run.out, " " + ThisScenario().Option("--kkm") + "\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, " 3.02\n")) << run.out;
}

TEST(SilentLine_CheckProgram, TraceShowsBothSpeedsAndTheEmptyReads) {
  const auto run = RunCheckProgram({"--trace", "--encoding", "utf-8", Port()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.FirstErrLine(), kLinkFailedHeadline);
  auto count = [&run](const std::string& pattern) {
    const std::regex line("^\\[ *[0-9]+ ms\\] " + pattern + "\r?$", std::regex::multiline);
    return std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), line),
                         std::sregex_iterator());
  };
  EXPECT_EQ(count("setup 9600 baud"), 1) << run.err;
  EXPECT_EQ(count("setup 57600 baud"), 1) << run.err;
  EXPECT_GE(count("TX 00 06 00 04 00 00 01 05"), 1) << run.err;
  EXPECT_EQ(count("error EMiniCom code 1: CMiniCom::Read need read 2, has read 0.*"), 2) << run.err;
}

// Protocol errors go to the event log, in Windows-1251 with CR LF line ends, and the check's
// diagnosis after them.
TEST(MemoryChecksum_CheckProgram, LogWritesEachProtocolError) {
  TempDir work;
  const auto run = RunCheckProgram({"--log", "velbo.log", Port()}, work.Path());
  EXPECT_EQ(run.exitCode, 1);
  std::ifstream in(work.Path() + "\\velbo.log", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string entry =
      "[0-9]{4}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} DevNum=0, Code=2, Msg=" +
      wintest::Cp1251(u8"Ошибка интерфейса") + ", DbgMsg =CVelbo::getPacket: ERROR ks\r\n";
  const std::string diagnosis =
      "[0-9]{4}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} Diagnosis=noise, "
      "Text=[^\r\n]+\r\n";
  EXPECT_TRUE(std::regex_match(log, std::regex("(" + entry + "){2}" + diagnosis))) << Hex(log);
}

// A log that cannot be one: the check runs without it, the warning after the outcome.
TEST(MemoryChecksum_CheckProgram, LogNamingADirectoryIsReportedAfterTheOutcome) {
  TempDir work;
  ASSERT_TRUE(CreateDirectoryA((work.Path() + "\\logdir").c_str(), nullptr));
  const auto run = RunCheckProgram({"--encoding", "utf-8", "--log", "logdir", Port()}, work.Path());
  RemoveDirectoryA((work.Path() + "\\logdir").c_str());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.FirstErrLine(), kLinkFailedHeadline);
  EXPECT_TRUE(
      std::regex_search(run.err, std::regex("(^|\n)velbo7t-check: cannot open the log logdir: ")))
      << run.err;
}

// Windows answers ERROR_ACCESS_DENIED for a port open in another program; Wine shares a pty behind
// COMn freely, but gives the same error for a port that leads to a directory.
TEST(DirectoryPort_CheckProgram, AccessDeniedWithTheSystemsErrorAndAHint) {
  const auto run = RunCheckProgram({"--encoding", "utf-8", Port()});
  EXPECT_EQ(run.exitCode, 2);
  const auto lines = Lines(run.err);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], kOpenFailedHeadline);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "velbo7t-check: " + DeviceName() + ": Access denied."),
      lines.end())
      << run.err;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "velbo7t-check: hint: the port is open in another program: close it there, "
                      "or pick another port"),
            lines.end())
      << run.err;

  const auto json = RunCheckProgram({"--json", Port()});
  EXPECT_EQ(json.exitCode, 2);
  const nlohmann::json o = OnlyJsonObject(json);
  ASSERT_TRUE(o.is_object()) << json.out;
  EXPECT_EQ(o["system_error"], 5);
}

TEST(PlainFilePort_CheckProgram, TheDeviceTakesNoSerialSettings) {
  const auto run = RunCheckProgram({"--json", Port()});
  EXPECT_EQ(run.exitCode, 1);
  const nlohmann::json o = OnlyJsonObject(run);
  ASSERT_TRUE(o.is_object()) << run.out;
  ASSERT_EQ(o["attempts"].size(), 2u) << run.out;
  for (const auto& attempt : o["attempts"]) {
    EXPECT_EQ(attempt["error"].get<std::string>().rfind("the device takes no serial settings (", 0),
              0u)
        << attempt;
    EXPECT_NE(attempt["system_error"], 0) << attempt;
  }
}

TEST(NoPeer_CheckProgram, PortsThatCannotBeOpened) {
  const std::string free = "COM" + Port();
  for (const std::string& port : {std::string("0"), std::string("260"), std::string("-1"),
                                  std::string("99999999999"), free}) {
    SCOPED_TRACE(port);
    const auto run = RunCheckProgram({"--json", port});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.out, "\"outcome\":\"open_failed\"")) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\"port\":\"[^\"]"))) << run.out;
  }
  const auto run = RunCheckProgram({"--encoding", "utf-8", free});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.FirstErrLine(), kOpenFailedHeadline);
}

// A port the system does not have: ERROR_FILE_NOT_FOUND, its text, and what it means.
TEST(NoPeer_CheckProgram, NoSuchPortGivesTheSystemsErrorAndAHint) {
  const auto run = RunCheckProgram({"--encoding", "utf-8", "COM" + Port()});
  EXPECT_EQ(run.exitCode, 2);
  const auto lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 5u) << run.err;
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 4),
      (std::vector<std::string>{kOpenFailedHeadline, "velbo7t-check: port " + DeviceName(),
                                "velbo7t-check: " + DeviceName() + ": File not found.",
                                "velbo7t-check: hint: this machine has no port of that name"}));
  // Then what may be tried instead: the ports the registry lists (whatever this prefix has).
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("velbo7t-check: hint: (the ports present: .*|"
                                                    "this machine has no serial ports) "
                                                    "\\(velbo7t-check --list\\)")))
      << lines[4];

  const auto json = RunCheckProgram({"--json", "COM" + Port()});
  EXPECT_EQ(json.exitCode, 2);
  const nlohmann::json o = OnlyJsonObject(json);
  ASSERT_TRUE(o.is_object()) << json.out;
  EXPECT_EQ(o["system_error"], 2);
  EXPECT_EQ(o["system_message"], "File not found.");
}

// What only Windows answers, and the answers that need no port.
// No pseudo-terminal here: the demo's register answers in the program, on a line of its own,
// with the outcome, the JSON and the requests it has on Linux.
TEST(NoPeer_CheckProgram, DemoChecksARegisterInTheProgram) {
  const auto text = RunCheckProgram({"--demo", "--encoding", "utf-8"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, u8"Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(text.err, "");

  const auto json = RunCheckProgram({"--demo", "--json"});
  EXPECT_EQ(json.exitCode, 0);
  const nlohmann::json o = OnlyJsonObject(json);
  ASSERT_TRUE(o.is_object()) << json.out;
  EXPECT_EQ(o["outcome"], "identified");
  EXPECT_EQ(o["port"], "demo");
  EXPECT_EQ(o["kkm_number"], "12345678");
  EXPECT_EQ(o["version"], "3.02");
  EXPECT_EQ(o["baud"], 9600);

  const auto trace = RunCheckProgram({"--demo", "--trace"});
  EXPECT_EQ(trace.exitCode, 0);
  EXPECT_TRUE(Contains(trace.err, "demo register in this process")) << trace.err;
  // The first request, and the version query's reply of firmware 3.02.
  EXPECT_TRUE(Contains(trace.err, "TX 00 06 00 04 00 00 01 05")) << trace.err;
  EXPECT_TRUE(Contains(trace.err, "RX 00 B4 03 02 B9")) << trace.err;
}

TEST(NoPeer_CheckProgram, VersionAndUsageError) {
  const auto version = RunCheckProgram({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "velbo7t-check " VELBO_VERSION "\n");

  const auto usage = RunCheckProgram({"--bogus", "3"});
  EXPECT_EQ(usage.exitCode, 64);
  EXPECT_TRUE(std::regex_search(usage.err, std::regex("(^|\n)usage: velbo7t-check"))) << usage.err;
}

}  // namespace
