// What reaches a terminal from outside: control characters escaped, well-formed UTF-8 kept.
#include <gtest/gtest.h>

#include "Cp1251Reference.h"
#include "Encoding.h"
#include "TerminalText.h"

namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
  const struct {
    std::string in;
    bool utf8;
    std::string out;
  } cases[] = {
      {"COM1 /dev/ttyUSB0", true, "COM1 /dev/ttyUSB0"},
      {"\x1b[2J\x07\x7f\t\r\n", true, "\\x1B[2J\\x07\\x7F\\x09\\x0D\\x0A"},
      {"Номер ККМ", true, "Номер ККМ"},                                          // two-byte letters
      {"\xe2\x82\xac \xf0\x9f\x98\x80", true, "\xe2\x82\xac \xf0\x9f\x98\x80"},  // 3 and 4 bytes
      {"\xc2\x9b"
       "31m",
       true, "\\xC2\\x9B31m"},  // C1 CSI, as UTF-8
      {"\x9b"
       "31m",
       true, "\\x9B31m"},                                  // C1 CSI, as one raw byte
      {"\xff\xfe", true, "\\xFF\\xFE"},                    // never UTF-8
      {"\xc0\xaf", true, "\\xC0\\xAF"},                    // an overlong '/'
      {"\xed\xa0\x80", true, "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xe2\x82", true, "\\xE2\\x82"},                    // cut short at the end
      {"\xd0\x9d\x1b", true, "\xd0\x9d\\x1B"},
      // Windows-1251 bytes stay as they are; only C0 and DEL are escaped.
      {"\xcd\xee\xec\xe5\xf0\x9b\x1b", false, "\xcd\xee\xec\xe5\xf0\x9b\\x1B"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, Printable(c.in, c.utf8)) << c.in;
}

// The writer's bytes: UTF-8 text in the output's set. A byte that is not UTF-8 (a name as the
// system gave it) stands as it is where the set has it as a character of its own and is escaped
// where not (0x98, Windows-1251's one byte without a character; any such byte for UTF-8); a
// character the set lacks becomes '?'.
TEST(OutputEncoding, ShowsUtf8TextInTheOutputsBytes) {
  const struct {
    const char* charset;
    std::string in;
    std::string out;
  } cases[] = {
      {"CP1251", "\xcd \x98 \x9b\x1b\xff", "\xcd \\x98 \x9b\\x1B\xff"},
      {"UTF-8", "\x98\x9b\x1b\xff", "\\x98\\x9B\\x1B\\xFF"},
      {"UTF-8", "\xd0\x9d\n", "\xd0\x9d\\x0A"},
      {"CP1251", "порт {1}", Cp1251Of("порт {1}")},
      {"CP1251",
       "a\xE2\x82\xBF"
       "b",
       "a?b"},  // no such character in Windows-1251
      {"CP1251",
       "\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},  // C1 CSI, as UTF-8
      {"KOI8-R", "Нет \x1b", "\xee\xc5\xd4 \\x1B"},
      {"KOI8-R", "\xd0 \x9b", "\xd0 \x9b"},  // bytes KOI8-R has as letters and signs
  };
  for (const auto& c : cases) {
    const OutputEncoding output(c.charset);
    EXPECT_EQ(output.Bytes(output.Shown(c.in)), c.out) << c.charset << " " << c.in;
  }
}

// A cell is measured in the characters the output shows.
TEST(OutputEncoding, MeasuresWhatItShowsInCharacters) {
  EXPECT_EQ(OutputEncoding::Width("Номер \\x1B"), 10u);
  EXPECT_EQ(OutputEncoding::Width("\xcd\xff\xd0\x9d"), 3u);  // two lone bytes, one letter
}

}  // namespace
