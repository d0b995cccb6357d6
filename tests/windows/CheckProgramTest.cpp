// velbo7t-check.exe on a COM port, as a script runs it: what it prints, byte for byte, and its exit
// code, with the registers of scenarios.def on the other end. Without a console, as here, the
// program writes in the system's ANSI code page unless --encoding says otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "ChildProcess.h"
#include "TestPort.h"

namespace {

using wintest::RunCheckProgram;
using wintest::ThisScenario;

const std::string kLinkFailed = u8"Ошибка связи с ККМ !";
const std::string kOpenFailed = u8"Ошибка при открытии последовательного порта !";

std::string Port() { return std::to_string(ThisScenario().port); }

// "Номер ККМ n\nВерсия ККМ v\n" in UTF-8, for the scenario's register.
std::string IdentifiedUtf8(const std::string& version) {
  return u8"Номер ККМ " + ThisScenario().Option("--kkm") + u8"\nВерсия ККМ " + version + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(HighPort_CheckProgram, IdentifiedByNumberAndByName) {
  for (const std::string& port : {Port(), "COM" + Port(), "\\\\.\\COM" + Port()}) {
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

TEST(HighPort_CheckProgram, EncodingCp1251WritesTheRegistersBytes) {
  const auto run = RunCheckProgram({"--encoding", "cp1251", Port()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(wintest::Hex(run.out), wintest::Hex(wintest::Cp1251(IdentifiedUtf8("3.02"))));
}

// Under a Russian locale the ANSI code page is Windows-1251.
TEST(RussianLocale_CheckProgram, NoConsoleWritesWindows1251) {
  const auto run = RunCheckProgram({Port()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(wintest::Hex(run.out), wintest::Hex(wintest::Cp1251(IdentifiedUtf8("3.02"))));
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

TEST(Fast312_CheckProgram, RegisterOnlyAt57600AsJson) {
  const auto run = RunCheckProgram({"--json", Port()});
  const std::string number = ThisScenario().Option("--kkm");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.out, "\"baud\":57600")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"version\":\"3.1\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"kkm_number\":\"" + number + "\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, u8"\"message\":\"Номер ККМ " + number + u8"\\u000aВерсия ККМ 3.1\""))
      << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "not one line: " << run.out;
}

TEST(SilentLine_CheckProgram, LinkFailureAfterBothSpeeds) {
  const auto run = RunCheckProgram({"--encoding", "utf-8", Port()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.FirstErrLine(), kLinkFailed);
  EXPECT_EQ(run.out, "");
  // Two probes, each waiting out its read of 2 bytes (100 + 2 x 50 ms).
  EXPECT_GE(run.elapsedMs, 380u);
}

TEST(SilentLine_CheckProgram, TraceShowsBothSpeedsAndTheEmptyReads) {
  const auto run = RunCheckProgram({"--trace", "--encoding", "utf-8", Port()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.FirstErrLine(), kLinkFailed);
  auto count = [&run](const std::string& pattern) {
    const std::regex line("^\\[ *[0-9]+ ms\\] " + pattern + "\r?$", std::regex::multiline);
    return std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), line),
                         std::sregex_iterator());
  };
  EXPECT_EQ(count("setup 9600 baud"), 1) << run.err;
  EXPECT_EQ(count("setup 57600 baud"), 1) << run.err;
  EXPECT_GE(count("TX 00 06 00 04 00 00 01 05"), 1) << run.err;
  EXPECT_EQ(count("error EMiniCom code 1: CMiniCom::Read need read 2, has read 0.*"), 2)
      << run.err;
}

// Protocol errors go to the event log, in Windows-1251 with CR LF line ends.
TEST(MemoryChecksum_CheckProgram, LogWritesEachProtocolError) {
  wintest::ScratchDir work;
  const auto run = RunCheckProgram({"--log", "velbo.log", Port()}, work.Path());
  EXPECT_EQ(run.exitCode, 1);
  std::ifstream in(work.Path() + "\\velbo.log", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string entry =
      "[0-9]{4}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} DevNum=0, Code=2, Msg=" +
      wintest::Cp1251(u8"Ошибка интерфейса") + ", DbgMsg =CVelbo::getPacket: ERROR ks\r\n";
  EXPECT_TRUE(std::regex_match(log, std::regex("(" + entry + "){2}"))) << wintest::Hex(log);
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
  EXPECT_EQ(run.FirstErrLine(), kOpenFailed);
}

// What only Windows answers, and the answers that need no port.
TEST(NoPeer_CheckProgram, DemoIsRefusedOnWindows) {
  const auto run = RunCheckProgram({"--demo"});
  EXPECT_EQ(run.exitCode, 64);
  EXPECT_EQ(run.FirstErrLine(), "--demo needs a POSIX pseudo-terminal");
}

TEST(NoPeer_CheckProgram, VersionAndUsageError) {
  const auto version = RunCheckProgram({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "velbo7t-check 1.0.0.1\n");

  const auto usage = RunCheckProgram({"--bogus", "3"});
  EXPECT_EQ(usage.exitCode, 64);
  EXPECT_TRUE(std::regex_search(usage.err, std::regex("(^|\n)usage: velbo7t-check"))) << usage.err;
}

}  // namespace
