// The decimal reading the port argument and the dialog's port field share, and the field's own
// additions: blanks around the number, and nothing for a number beyond int.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "text/DecimalInt.h"
#include "ui/IntegerText.h"

namespace {

// One input and what ParseDecimalInt must return for it; value and outOfRange are compared only
// when number is true.
struct Case {
  const char* text;
  bool number;
  int value;
  bool outOfRange;
};

// Both int limits stand beside their neighbours: 2147483647 fits, while 2147483648 gives the same
// INT_MAX with outOfRange set, which is how a caller tells a clamped value from a real one.
const Case kCases[] = {
    {"0", true, 0, false},
    {"7", true, 7, false},
    {"0007", true, 7, false},
    {"+3", true, 3, false},
    {"-3", true, -3, false},
    {"-0", true, 0, false},
    {"2147483647", true, INT_MAX, false},
    {"-2147483648", true, INT_MIN, false},
    {"2147483648", true, INT_MAX, true},
    {"-2147483649", true, INT_MIN, true},
    {"99999999999999999999999", true, INT_MAX, true},
    {"-99999999999999999999999", true, INT_MIN, true},
    {"", false, 0, false},
    {"+", false, 0, false},
    {"-", false, 0, false},
    {"--3", false, 0, false},
    {"+-3", false, 0, false},
    {"3-", false, 0, false},
    {" 3", false, 0, false},
    {"3 ", false, 0, false},
    {"0x10", false, 0, false},
    {"1e3", false, 0, false},
    {"COM3", false, 0, false},
    {"/dev/ttyS0", false, 0, false},
    {"99999999999999999999999x", false, 0, false},  // looked at to the end, past the overflow
};

TEST(DecimalInt, SignAndDigitsAloneAreANumberClampedWhenItDoesNotFit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::optional<text::DecimalInt> narrow = text::ParseDecimalInt(std::string(c.text));
    // The rows are plain ASCII, so widening them char by char keeps the text and holds both
    // overloads to one expectation.
    const std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
    const std::optional<text::DecimalInt> widened = text::ParseDecimalInt(wide);
    // ASSERT rather than EXPECT, because the dereferences below are undefined on an empty
    // optional; a failure ends the test and the later rows do not run.
    ASSERT_EQ(narrow.has_value(), c.number);
    ASSERT_EQ(widened.has_value(), c.number);
    if (!c.number) continue;
    EXPECT_EQ(narrow->value, c.value);
    EXPECT_EQ(narrow->outOfRange, c.outOfRange);
    EXPECT_EQ(widened->value, c.value);
    EXPECT_EQ(widened->outOfRange, c.outOfRange);
  }
}

TEST(DecimalInt, DigitsOfOtherScriptsAreNoDigits) {
  EXPECT_FALSE(text::ParseDecimalInt(std::wstring(L"\x0663")));  // ARABIC-INDIC DIGIT THREE
  EXPECT_FALSE(text::ParseDecimalInt(std::wstring(L"\xFF13")));  // FULLWIDTH DIGIT THREE
  EXPECT_FALSE(text::ParseDecimalInt(std::string("\xB3")));      // a byte above ASCII
}

// The field has no clamped result: 2147483648 must give nullopt, while 2147483647 is still a
// value. Blanks count only outside the sign and digits, so "+ 3" is no number.
TEST(DialogField, BlanksAroundAreAllowedAndANumberBeyondIntIsNone) {
  const struct {
    const wchar_t* text;
    std::optional<int> value;
  } cases[] = {
      {L"3", 3},
      {L"  3", 3},
      {L"3\t ", 3},
      {L"\t-12 ", -12},
      {L" +0 ", 0},
      {L"2147483647", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"2147483648", std::nullopt},
      {L" -2147483649", std::nullopt},
      {L"", std::nullopt},
      {L"   ", std::nullopt},
      {L"+ 3", std::nullopt},
      {L"3 3", std::nullopt},
      {L"\n3", std::nullopt},  // only spaces and tabs are blanks
      {L"3\r", std::nullopt},
      {L"COM3", std::nullopt},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the wide text, so tabs and line ends can be told apart in a failure
    // message.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(ui::ParseInteger(c.text), c.value);
  }
}

}  // namespace
