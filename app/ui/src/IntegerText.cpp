#include "ui/IntegerText.h"

#include "text/DecimalInt.h"

namespace ui {

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

std::optional<int> ParseInteger(std::wstring_view text) {
  // The dialog framework's data exchange, on purpose unlike the command line's port argument:
  // blanks around the number are allowed, and a number beyond int is no number (the user is asked
  // again) rather than one that names no port.
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const std::optional<text::DecimalInt> parsed = text::ParseDecimalInt(text);
  if (!parsed || parsed->outOfRange) return std::nullopt;
  return parsed->value;
}

}  // namespace ui
