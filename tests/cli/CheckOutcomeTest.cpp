// The program against virtual registers on pseudo-terminals: the program's table of cases
// (ProgramCases.h: exit codes, stdout and stderr in each encoding, the --json object as printed),
// and what only this system's program does: UTF-8 without being asked, the register's bytes
// written unchanged in Windows-1251, its own demo register.
#include <gtest/gtest.h>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "ProgramCases.h"
#include "RegisterSetups.h"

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

}  // namespace
