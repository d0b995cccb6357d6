// velbo7t-check.exe in the user's UI language, which Wine takes from the locale the test runs in
// (scenarios.txt: RussianLocale, EnglishLocale, RussianCutShort): the catalogue built into the
// program, its texts in the encoding the output asks for, the specified texts unchanged.
#include <gtest/gtest.h>

#include <regex>

#include "CheckProgram.h"
#include "Headlines.h"
#include "TestPort.h"

namespace {

using wintest::RunCheckProgram;
using wintest::ThisScenario;

// A port number no register of the tests has.
const std::string kNoPort = "COM77";

std::string Port() { return std::to_string(ThisScenario().port); }

bool AnyLineMatches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, re)) return true;
  return false;
}

// What each language says for the same runs.
struct Words {
  std::string unknownOption, usage, port, hint, headings, identified;
};

const Words kRussian = {u8"velbo7t-check: неизвестный параметр '--bogus'",
                        u8"Использование: velbo7t-check",
                        u8"velbo7t-check: порт \\\\.\\COM77",
                        u8"velbo7t-check: подсказка: на этом компьютере нет порта с таким именем",
                        u8"ПОРТ +ИТОГ +НОМЕР ККМ +ВЕРСИЯ +СКОРОСТЬ +ПРИЧИНА",
                        u8"опознана"};
const Words kEnglish = {"velbo7t-check: unknown option '--bogus'",
                        "usage: velbo7t-check",
                        "velbo7t-check: port \\\\.\\COM77",
                        "velbo7t-check: hint: this machine has no port of that name",
                        "PORT +OUTCOME +KKM NUMBER +VERSION +BAUD +REASON",
                        "identified"};

void ExpectLanguage(const Words& words) {
  const auto usage = RunCheckProgram({"--bogus"});
  EXPECT_EQ(usage.exitCode, 64);
  // Without a console: the system's ANSI code page, Windows-1251 for Russian.
  EXPECT_EQ(Hex(usage.FirstErrLine()), Hex(wintest::Cp1251(words.unknownOption)));

  const auto help = RunCheckProgram({"--encoding", "utf-8", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind(words.usage, 0), 0u) << help.out;

  const auto open = RunCheckProgram({"--encoding", "utf-8", kNoPort});
  EXPECT_EQ(open.exitCode, 2);
  const std::vector<std::string> lines = Lines(open.err);
  ASSERT_GE(lines.size(), 4u) << open.err;
  EXPECT_EQ(lines[0], kOpenFailedHeadline);
  EXPECT_EQ(lines[1], words.port);
  EXPECT_EQ(lines[3], words.hint);

  const auto scan = RunCheckProgram({"--scan", "--encoding", "utf-8", Port()});
  EXPECT_EQ(scan.exitCode, 0);
  EXPECT_TRUE(AnyLineMatches(scan.out, words.headings)) << scan.out;
  EXPECT_TRUE(AnyLineMatches(scan.out, ".*COM" + Port() + "  " + words.identified + " +" +
                                           ThisScenario().Option("--kkm") + " +3\\.02 +9600 +-"))
      << scan.out;
  // The same table in Windows-1251 when asked.
  const auto cp1251 = RunCheckProgram({"--scan", "--encoding", "cp1251", Port()});
  EXPECT_TRUE(AnyLineMatches(cp1251.out, wintest::Cp1251(words.headings))) << Hex(cp1251.out);
}

TEST(RussianLocale_Language, RussianThroughout) { ExpectLanguage(kRussian); }

TEST(EnglishLocale_Language, EnglishThroughout) { ExpectLanguage(kEnglish); }

// A reply cut short after its first byte at both speeds: the check's own sentences (each
// attempt's reason with Russian's form for the count, the diagnosis, the scan's row) from the
// catalogue built into the program; the headline as specified.
TEST(RussianCutShort_Language, ReasonsAndDiagnosisInRussian) {
  const auto run = RunCheckProgram({"--encoding", "utf-8", Port()});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 5u) << run.err;
  EXPECT_EQ(lines[0], kLinkFailedHeadline);
  EXPECT_EQ(lines[2], u8"velbo7t-check: на 9600 бод: ответ оборвался после 1 байта");
  EXPECT_EQ(lines[3], u8"velbo7t-check: на 57600 бод: ответ оборвался после 1 байта");
  EXPECT_EQ(lines[4].rfind(u8"velbo7t-check: диагноз: ответ начался и оборвался: ", 0), 0u)
      << lines[4];

  const auto scan = RunCheckProgram({"--scan", "--encoding", "utf-8", Port()});
  EXPECT_TRUE(AnyLineMatches(scan.out, u8".*COM" + Port() +
                                           u8"  нет связи +- +- +- +обрыв: ответ начался и "
                                           u8"прервался"))
      << scan.out;
}

}  // namespace
