/*
 * Converts code page bytes to UTF-16 in two passes: measure, then fill.
 */
#include "ui/WideText.h"

namespace ui {

std::wstring FromCodePage(UINT codePage, const std::string& text) {
  // MultiByteToWideChar treats a zero size as an error, so empty text returns early.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace ui
