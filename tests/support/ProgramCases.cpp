/*
 * Builds the table of expected runs once and holds a finished run to one of its rows. MakeCases
 * fills the rows through Printed and Json; ExpectProgramCase compares the exit code, then the
 * outputs the row sets, and passes a row with keys on to ExpectJson. An unset optional or an empty
 * errLines means no check, so a row can state just what it is about. Expected texts are kept in
 * UTF-8 and converted at the comparison.
 */
#include "Headlines.h"
#include "ProgramCases.h"

#include <gtest/gtest.h>

#include <regex>

#include "HexText.h"
#include "JsonLine.h"

namespace {

// Ends without a line feed: the text rows add "\n" for stdout, while the JSON "message" holds the
// text as it is here.
std::string Shown(const std::string& number, const std::string& version) {
  return u8"Номер ККМ " + number + u8"\nВерсия ККМ " + version;
}

ProgramCase Printed(const char* name, const char* scenario, std::vector<std::string> args,
                    int exitCode) {
  ProgramCase c;
  c.name = name;
  c.scenario = scenario;
  c.args = std::move(args);
  c.exitCode = exitCode;
  return c;
}

ProgramCase Json(const char* name, const char* scenario, int exitCode, JsonKeys keys,
                 nlohmann::json values) {
  ProgramCase c = Printed(name, scenario, {"--json"}, exitCode);
  // Keys that are not empty make ExpectProgramCase read stdout as a JSON object, so a --json row
  // must have them.
  c.keys = std::move(keys);
  c.values = std::move(values);
  return c;
}

std::vector<ProgramCase> MakeCases() {
  std::vector<ProgramCase> cases;
  const std::vector<std::string> utf8{"--encoding", "utf-8"};
  const std::vector<std::string> cp1251{"--encoding", "cp1251"};

  ProgramCase identified = Printed("HighPort_Utf8", "HighPort", utf8, 0);
  identified.out = Shown("12345678", "3.02") + "\n";
  // An empty string is a set optional: stderr must be empty. Left unset, as in the next row,
  // stderr would not be compared.
  identified.err = "";
  cases.push_back(identified);

  ProgramCase raw = Printed("HighPort_Cp1251", "HighPort", cp1251, 0);
  raw.cp1251 = true;
  // Still UTF-8; the cp1251 flag has ExpectProgramCase convert it before comparing.
  raw.out = identified.out;
  cases.push_back(raw);

  ProgramCase second = Printed("Only57600_Utf8", "Only57600", utf8, 0);
  second.out = Shown("87654321", "3.02") + "\n";
  cases.push_back(second);

  // After the text, what ended each attempt: two reads of the frame start, 100 + 2 x 50 ms each.
  ProgramCase silent = Printed("SilentLine_Utf8", "SilentLine", utf8, 1);
  silent.out = "";
  // Each pattern must match its whole line. [23][0-9]{2} takes 200 to 399 ms, so an attempt may
  // overrun its 200 ms by up to 199 ms on a busy machine.
  silent.errLines = {kLinkFailedHeadline, "velbo7t-check: port .+",
                     "velbo7t-check: at 9600 baud: no answer within [23][0-9]{2} ms",
                     "velbo7t-check: at 57600 baud: no answer within [23][0-9]{2} ms",
                     "velbo7t-check: diagnosis: nothing came back at either speed: .+"};
  // Two attempts of 200 ms make 400; the floor of 380 leaves 20 ms for timer rounding and still
  // fails a run that skipped one attempt.
  silent.minElapsed = std::chrono::milliseconds(380);
  cases.push_back(silent);

  ProgramCase silentRaw = Printed("SilentLine_Cp1251", "SilentLine", cp1251, 1);
  silentRaw.cp1251 = true;
  silentRaw.errFirstLine = kLinkFailedHeadline;
  cases.push_back(silentRaw);

  ProgramCase assumed = Printed("AssumedVersion_Utf8", "AssumedVersion", utf8, 0);
  assumed.out = Shown("30000300", "3") + "\n";
  assumed.err =
      "velbo7t-check: version 3 is assumed: the version query met a reply to another command\n";
  cases.push_back(assumed);

  ProgramCase blanks = Printed("ZeroInNumber_Utf8", "ZeroInNumber", utf8, 0);
  // The third byte of this number is zero (31 32 00 33 34 35 36 37 in the JSON row of the same
  // scenario), and the text output shows it as a blank.
  blanks.out = Shown("12 34567", "3.02") + "\n";
  cases.push_back(blanks);

  // kkm_number_hex is two hex digits for each byte of the number: "1" is 31, "8" is 38. The
  // attempts stay unset, so the printed list must have no entries.
  cases.push_back(Json("HighPort_Json", "HighPort", 0, kIdentifiedKeys,
                       {{"outcome", "identified"},
                        {"message", Shown("12345678", "3.02")},
                        {"kkm_number", "12345678"},
                        {"kkm_number_hex", "3132333435363738"},
                        {"table_version", 302},
                        {"version", "3.02"},
                        {"baud", 9600},
                        {"version_assumed", false}}));

  // The text version drops trailing zeros of the table version: 310 is expected as "3.1", 400 as
  // "4", while 302 stays "3.02".
  ProgramCase fast = Json("Fast312_Json", "Fast312", 0, kIdentifiedKeys,
                          {{"outcome", "identified"},
                           {"message", Shown("57600057", "3.1")},
                           {"kkm_number", "57600057"},
                           {"table_version", 310},
                           {"version", "3.1"},
                           {"baud", 57600}});
  fast.attempts = {{9600, kNoAnswer}};  // the attempt at 9600 that found nothing
  cases.push_back(fast);

  ProgramCase failed = Json("SilentLine_Json", "SilentLine", 1, kLinkFailedKeys,
                            {{"outcome", "link_failed"}, {"message", kLinkFailedHeadline}});
  // Entries are compared by position, so the speeds must stand in the order they were tried, 9600
  // before 57600.
  failed.attempts = {{9600, kNoAnswer}, {57600, kNoAnswer}};
  cases.push_back(failed);

  ProgramCase spoilt = Json("MemoryChecksum_Json", "MemoryChecksum", 1, kLinkFailedKeys,
                            {{"outcome", "link_failed"}});
  // The error texts are regular expressions here too, so a plain sentence works as long as it has
  // no special characters.
  spoilt.attempts = {{9600, "a reply with a bad checksum"}, {57600, "a reply with a bad checksum"}};
  cases.push_back(spoilt);

  cases.push_back(Json("AssumedVersion_Json", "AssumedVersion", 0,
                       Then(kIdentifiedKeys, "version_error"),
                       {{"version_assumed", true},
                        {"version_error", "a reply to another command"},
                        {"table_version", 300}}));

  // Escaped, not raw: a zero byte would end the line for many readers.
  cases.push_back(Json("ZeroInNumber_Json", "ZeroInNumber", 0, kIdentifiedKeys,
                       {{"kkm_number", std::string("12\0"
                                                   "34567",
                                                   8)},
                        {"kkm_number_hex", "3132003334353637"}}));

  // 0x98 has no character in Windows-1251.
  cases.push_back(Json("OddBytesNumber_Json", "OddBytesNumber", 0, kIdentifiedKeys,
                       {{"kkm_number",
                         "\"\\\x01\x1F"
                         u8"Ая\xEF\xBF\xBD\n"},
                        {"kkm_number_hex", "225c011fc0ff980a"},
                        {"table_version", 400},
                        {"version", "4"}}));
  return cases;
}

// Checks from the outside in: stderr and raw bytes, the object's shape, its keys in order, chosen
// values, then the attempts. An ASSERT that fails leaves this function alone, not the test that
// called it.
void ExpectJson(const ProgramCase& c, const ProgramRun& run,
                const std::optional<std::string>& port) {
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
  const nlohmann::json object = OnlyJsonObject(run);
  // Stops here when there is no object, since the parse and the lookups below would have nothing
  // to work on.
  ASSERT_TRUE(object.is_object());
  // The library's plain json sorts its keys; the printed order is read with its ordered one.
  const auto printed = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(KeysOf(printed), c.keys);
  // Members missing from c.values are checked just for their presence and place, through the key
  // list above.
  for (const auto& member : c.values.items())
    EXPECT_EQ(object[member.key()], member.value()) << member.key();
  // Without a name fixed by the platform, the value of "port" is not compared.
  if (port) {
    EXPECT_EQ(object["port"], *port);
  }

  const nlohmann::ordered_json& attempts = printed["attempts"];
  // Must be an ASSERT: the loop indexes the printed list by the row's count, and a shorter list
  // would be read past its end.
  ASSERT_EQ(attempts.size(), c.attempts.size()) << run.out;
  for (std::size_t i = 0; i < c.attempts.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "attempt " << i);
    EXPECT_EQ(KeysOf(attempts[i]), kAttemptKeys);
    EXPECT_EQ(attempts[i]["baud"], c.attempts[i].baud);
    // regex_match needs the whole text to fit, so words added before or after the expected error
    // fail the row.
    EXPECT_TRUE(
        std::regex_match(attempts[i]["error"].get<std::string>(), std::regex(c.attempts[i].error)))
        << attempts[i];
    EXPECT_EQ(attempts[i]["system_error"], 0);
  }
}

}  // namespace

const std::vector<ProgramCase>& ProgramCases() {
  // Built at the first call and kept to the end of the program, so references to rows stay valid.
  static const std::vector<ProgramCase> cases = MakeCases();
  return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints a row by its name instead of
// dumping its bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

void ExpectProgramCase(const ProgramCase& c, const ProgramRun& run,
                       const std::optional<std::string>& port,
                       std::string (*cp1251)(const std::string&)) {
  EXPECT_EQ(run.exitCode, c.exitCode);
  // Converts the expected text, not the output, so the program's bytes are compared as they came.
  // The errLines patterns do not pass through it and are matched as UTF-8.
  const auto text = [&](const std::string& utf8) { return c.cp1251 ? cp1251(utf8) : utf8; };
  if (c.out) {
    // Hex on both sides keeps a failure readable when the bytes are not valid UTF-8, as
    // Windows-1251 text is not.
    EXPECT_EQ(Hex(run.out), Hex(text(*c.out)));
  }
  if (c.err) {
    EXPECT_EQ(run.err, text(*c.err));
  }
  if (c.errFirstLine) {
    EXPECT_EQ(Hex(run.FirstErrLine()), Hex(text(*c.errFirstLine)));
  }
  if (!c.errLines.empty()) {
    const std::vector<std::string> lines = Lines(run.err);
    // Equal counts are needed before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), c.errLines.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.errLines[i]))) << lines[i];
  }
  EXPECT_GE(run.elapsed, c.minElapsed);
  if (!c.keys.empty()) ExpectJson(c, run, port);
}
