// A whole number as people type it for the programs: an optional sign and one or more decimal
// digits, nothing else. The port argument of velbo7t-check and the dialog's port field both read
// their number with it; what each adds (the field's blanks, its answer to a number out of range)
// is said beside the call.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>

namespace text {

struct DecimalInt {
  int value = 0;            // INT_MIN or INT_MAX when the digits do not fit an int
  bool outOfRange = false;  // the digits do not fit an int
};

namespace detail {

template <typename Char>
std::optional<DecimalInt> ParseDecimalInt(std::basic_string_view<Char> text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) {
    negative = text[i] == Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  DecimalInt result;
  // Accumulated as a negative number, so INT_MIN fits as well as INT_MAX.
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < Char('0') || text[i] > Char('9')) return std::nullopt;
    if (result.outOfRange) continue;  // every character is still looked at
    value = value * 10 - (text[i] - Char('0'));
    if (value < INT_MIN) result.outOfRange = true;
  }
  if (!negative && -value > INT_MAX) result.outOfRange = true;
  if (result.outOfRange) {
    result.value = negative ? INT_MIN : INT_MAX;
  } else {
    result.value = static_cast<int>(negative ? value : -value);
  }
  return result;
}

}  // namespace detail

// The number, or none when the text is not an optional sign and decimal digits alone.
inline std::optional<DecimalInt> ParseDecimalInt(std::string_view text) {
  return detail::ParseDecimalInt(text);
}
inline std::optional<DecimalInt> ParseDecimalInt(std::wstring_view text) {
  return detail::ParseDecimalInt(text);
}

}  // namespace text
