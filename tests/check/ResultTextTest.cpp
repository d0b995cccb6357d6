/*
 * Checks the text shown for an identified register: the version number's form, the two result
 * lines, and zero bytes in the number.
 */
#include <gtest/gtest.h>

#include "Cp1251Reference.h"
#include "check/LinkCheck.h"

namespace {

TEST(ResultText, VersionIsWrittenAsTheStreamWritesADouble) {
  // Hundredths with six significant digits: 302 gives 3.02, and 12345678 is 123456.78, rounded to
  // 123457.
  const std::pair<int, const char*> cases[] = {
      {300, "3"}, {301, "3.01"}, {302, "3.02"},        {303, "3.03"}, {310, "3.1"},
      {400, "4"}, {0, "0"},      {12345678, "123457"}, {-5, "-0.05"},
  };
  for (const auto& [version, text] : cases) EXPECT_EQ(VersionText(version), text) << version;
}

TEST(ResultText, TwoLinesWithTheNumberByteForByte) {
  EXPECT_EQ(ResultText("12345678", 302), Cp1251Of("Номер ККМ 12345678\nВерсия ККМ 3.02"));
  // The length is given because the string holds a zero byte.
  const std::string withZeros("12\0004", 4);
  EXPECT_EQ(ResultText(withZeros, 310),
            Cp1251Of("Номер ККМ ") + withZeros + '\n' + Cp1251Of("Версия ККМ 3.1"));
}

TEST(ResultText, ShownTextTurnsEveryZeroByteIntoABlank) {
  EXPECT_EQ(ShownText(std::string("\0a\0\0b\0", 6)), " a  b ");
  EXPECT_EQ(ShownText(""), "");
  const std::string russian = Cp1251Of("Номер");
  EXPECT_EQ(ShownText(russian), russian);
}

}  // namespace
