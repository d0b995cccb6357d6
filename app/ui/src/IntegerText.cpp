#include "ui/IntegerText.h"

#include <climits>

namespace ui {

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
}  // namespace

std::optional<int> ParseInteger(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  // Accumulated as a negative number, so INT_MIN fits as well as INT_MAX.
  long long value = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 - (text[i] - L'0');
    if (value < static_cast<long long>(INT_MIN)) return std::nullopt;
  }
  if (i == firstDigit) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  if (!negative) {
    if (-value > static_cast<long long>(INT_MAX)) return std::nullopt;
    value = -value;
  }
  return static_cast<int>(value);
}

}  // namespace ui
