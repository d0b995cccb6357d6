// The program against virtual registers on pseudo-terminals: the program's table of cases
// (ProgramCases.h: exit codes, stdout and stderr in each encoding, the --json object as printed),
// and what only this system's program does: UTF-8 without being asked, the register's bytes
// written unchanged in Windows-1251, its own demo register on a pseudo-terminal and in the
// program where no pseudo-terminal can be had.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "ProgramCases.h"
#include "RegisterSetups.h"
#include "TextLines.h"

namespace {

class ProgramCaseOn : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCaseOn, PseudoTerminal) {
  const ProgramCase& c = GetParam();
  sim::VirtualRegister reg(ScenarioRegister(c.scenario));
  std::vector<std::string> args = c.args;
  args.push_back(reg.SlavePath());
  ExpectProgramCase(c, RunCheckProgram(args), reg.SlavePath(), Cp1251Of);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramCaseOn, ::testing::ValuesIn(ProgramCases()),
                         [](const auto& row) { return row.param.name; });

TEST(CheckOutcome, WithoutAnEncodingTheOutputIsUtf8) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(CheckOutcome, Cp1251EncodingWritesTheRegistersBytesUnchanged) {
  // Cyrillic letters in the number itself: 0xCA 0xCA is "КК" in Windows-1251.
  const std::vector<std::uint8_t> number{'1', '2', 0xCA, 0xCA, '5', '6', '7', '8'};
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, number));
  const ProgramRun raw = RunCheckProgram({"--encoding", "cp1251", reg.SlavePath()});
  EXPECT_EQ(raw.out, Cp1251Of("Номер ККМ 12КК5678\nВерсия ККМ 3.02\n"));
  EXPECT_EQ(raw.exitCode, 0);

  const ProgramRun utf8 = RunCheckProgram({"--encoding=utf-8", reg.SlavePath()});
  EXPECT_EQ(utf8.out, "Номер ККМ 12КК5678\nВерсия ККМ 3.02\n");
}

TEST(CheckOutcome, DemoChecksItsOwnVirtualRegister) {
  const ProgramRun run = RunCheckProgram({"--demo"});
  EXPECT_EQ(run.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

// The demo with `args`, where no pseudo-terminal can be had: /dev/ptmx is /dev/null in a mount
// namespace of the program's own.
ProgramRun DemoWithoutPseudoTerminals(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"unshare",
                                   "--mount",
                                   "--propagation",
                                   "private",
                                   "sh",
                                   "-c",
                                   "mount --bind /dev/null /dev/ptmx && exec \"$@\"",
                                   "sh",
                                   CheckProgramPath(),
                                   "--demo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, ProgramSetup{});
}

// The requests and replies of a trace, without their times.
std::vector<std::string> Frames(const std::string& trace) {
  std::vector<std::string> frames;
  for (const std::string& line : Lines(trace)) {
    const std::size_t at = line.find("] ");
    if (at == std::string::npos) continue;
    const std::string what = line.substr(at + 2);
    if (what.rfind("TX ", 0) == 0 || what.rfind("RX ", 0) == 0) frames.push_back(what);
  }
  return frames;
}

// Without a pseudo-terminal the demo's register answers in the program itself: the same outcome,
// text, JSON (but for the port's name) and requests and replies on the line.
TEST(CheckOutcome, DemoWithoutPseudoTerminalsAnswersInTheProgram) {
  const ProgramRun plain = DemoWithoutPseudoTerminals({});
  EXPECT_EQ(plain.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.exitCode, 0);

  const ProgramRun json = DemoWithoutPseudoTerminals({"--json"});
  const ProgramRun onTerminal = RunCheckProgram({"--demo", "--json"});
  nlohmann::json inProgram = nlohmann::json::parse(json.out, nullptr, false);
  nlohmann::json withTerminal = nlohmann::json::parse(onTerminal.out, nullptr, false);
  ASSERT_TRUE(inProgram.is_object()) << json.out << json.err;
  ASSERT_TRUE(withTerminal.is_object()) << onTerminal.out;
  EXPECT_EQ(inProgram["port"], "demo");
  EXPECT_EQ(withTerminal["port"].get<std::string>().rfind("/dev/pts/", 0), 0u) << withTerminal;
  for (nlohmann::json* o : {&inProgram, &withTerminal}) o->erase("port");
  EXPECT_EQ(inProgram, withTerminal);

  const ProgramRun trace = DemoWithoutPseudoTerminals({"--trace"});
  const ProgramRun traceOnTerminal = RunCheckProgram({"--demo", "--trace"});
  EXPECT_NE(trace.err.find("demo register in this process"), std::string::npos) << trace.err;
  EXPECT_FALSE(Frames(trace.err).empty()) << trace.err;
  EXPECT_EQ(Frames(trace.err), Frames(traceOnTerminal.err));
}

}  // namespace
