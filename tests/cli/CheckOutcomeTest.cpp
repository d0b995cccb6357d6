// The program against virtual registers: what a user sees on stdout and stderr, and exit codes.
#include <gtest/gtest.h>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "RegisterSetups.h"

namespace {

using std::chrono::milliseconds;

const std::string kLinkFailedUtf8 = "Ошибка связи с ККМ !";

TEST(CheckOutcome, RegisterAt9600IsShownInUtf8AndExitsZero) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  // Identified on the first attempt: every request at 9600 baud.
  for (const auto& frame : reg.Requests()) EXPECT_EQ(frame.speed, 9600u);
}

TEST(CheckOutcome, RegisterOnlyAt57600IsIdentifiedOnTheSecondAttempt) {
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("57600057"), {57600}));
  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.out, "Номер ККМ 57600057\nВерсия ККМ 3.02\n");
  EXPECT_EQ(run.exitCode, 0);
  const auto requests = reg.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().speed, 9600u);
  EXPECT_FALSE(requests.front().answered);
  EXPECT_EQ(requests.back().speed, 57600u);
  EXPECT_TRUE(requests.back().answered);
}

TEST(CheckOutcome, NothingAnsweringIsALinkFailureAfterTwoProbes) {
  // A register set to a speed the program never uses: both probes go unanswered.
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const auto lines = Lines(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), kLinkFailedUtf8);
  // Two reads of the frame start, each given up after 100 + 50 * 2 ms.
  EXPECT_GE(run.elapsed, milliseconds(380));
  EXPECT_LT(run.elapsed, milliseconds(2000));
  EXPECT_EQ(reg.Requests().size(), 2u);
}

struct VersionCase {
  const char* name;
  std::vector<std::uint8_t> version;
  int tableVersion;
  std::string number;
  bool versionQuerySilent;
  const char* shown;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTable, ResultTextNamesTheNumberAndVersion) {
  const VersionCase& c = GetParam();
  sim::RegisterConfig config = RegisterOf(c.version, c.tableVersion, Bytes(c.number));
  if (c.versionQuerySilent) config.faults[0x34] = sim::FaultSpec{sim::Fault::Silence};
  sim::VirtualRegister reg(config);

  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.out, "Номер ККМ " + c.number + "\nВерсия ККМ " + c.shown + "\n");
  EXPECT_EQ(run.exitCode, 0);

  bool askedByCommand = false;
  for (const auto& frame : reg.Requests())
    if (frame.bytes.size() > 3 && frame.bytes[3] == 0x15) askedByCommand = true;
  EXPECT_EQ(askedByCommand, c.tableVersion == 400);
}

INSTANTIATE_TEST_SUITE_P(
    CheckOutcome, VersionTable,
    ::testing::Values(VersionCase{"v211", {2, 11}, 301, "21100301", false, "3.01"},
                      VersionCase{"v302", {3, 2}, 302, "30200302", false, "3.02"},
                      VersionCase{"v302_0", {3, 2, 0}, 303, "30200303", false, "3.03"},
                      VersionCase{"v304", {3, 4}, 400, "30400400", false, "4"},
                      VersionCase{"v312", {3, 12}, 310, "31200310", false, "3.1"},
                      VersionCase{"unknown305", {3, 5}, 300, "30500300", false, "3"},
                      VersionCase{"silentVersionQuery", {3, 2}, 300, "00000300", true, "3"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CheckOutcome, ZeroBytesInTheNumberAreShownAsBlanks) {
  const std::vector<std::uint8_t> number{'1', '2', 0, '4', 0, 0, '7', '8'};
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, number));
  const ProgramRun run = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(run.out, "Номер ККМ 12 4  78\nВерсия ККМ 3.02\n");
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

TEST(CheckOutcome, Cp1251EncodingAppliesToFailureTextsToo) {
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({"--encoding", "cp1251", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_FALSE(Lines(run.err).empty());
  EXPECT_EQ(Lines(run.err).front(), Cp1251Of(kLinkFailedUtf8));
}

TEST(CheckOutcome, DemoChecksItsOwnVirtualRegister) {
  const ProgramRun run = RunCheckProgram({"--demo"});
  EXPECT_EQ(run.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
