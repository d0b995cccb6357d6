#include "ui/DataExchange.h"

#include <vector>

#include "ui/IntegerText.h"

namespace ui {

namespace {

std::wstring ControlText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextW(control, buffer.data(), length + 1);
  return std::wstring(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

}  // namespace

void PutInt(HWND dialog, int id, int value) {
  SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

bool GetInt(HWND dialog, int id, int& value, const std::wstring& caption) {
  HWND control = GetDlgItem(dialog, id);
  const std::optional<int> parsed = ParseInteger(ControlText(control));
  if (parsed) {
    value = *parsed;
    return true;
  }
  MessageBoxW(dialog, L"Please enter an integer.", caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  // WM_NEXTDLGCTL keeps the dialog's idea of the focused control right; the selection is made
  // explicit since not every control selects its text on focus.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  SendMessageW(control, EM_SETSEL, 0, -1);
  return false;
}

}  // namespace ui
