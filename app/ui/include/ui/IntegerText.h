// What counts as an integer in a dialog's number field.
#pragma once

#include <optional>
#include <string_view>

namespace ui {

// Optional blanks (space, tab), an optional sign, at least one decimal digit, optional blanks,
// nothing else, and within the range of int. Anything else: none.
std::optional<int> ParseInteger(std::wstring_view text);

}  // namespace ui
