// What reaches a terminal from outside: control characters escaped, well-formed UTF-8 kept.
#include <gtest/gtest.h>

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

// Output in Windows-1251 also escapes 0x98, its one byte without a character; UTF-8 output
// escapes what is not UTF-8.
TEST(Printable, InAnOutputEncodingEscapesWhatItCannotHold) {
  EXPECT_EQ(PrintableIn("\xcd\x98\x9b\x1b\xff", TextEncoding::Cp1251), "\xcd\\x98\x9b\\x1B\xff");
  EXPECT_EQ(PrintableIn("\x98\x9b\x1b\xff", TextEncoding::Utf8), "\\x98\\x9B\\x1B\\xFF");
  EXPECT_EQ(PrintableIn("\xd0\x9d\n", TextEncoding::Utf8), "\xd0\x9d\\x0A");
}

}  // namespace
