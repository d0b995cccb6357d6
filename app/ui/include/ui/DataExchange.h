// Data exchange between a dialog's edit controls and int members.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// Shows `value` in control `id` as a decimal number.
void PutInt(HWND dialog, int id, int value);

// Takes the int that control `id` holds into `value`. When the text is not an integer the user is
// told ("Please enter an integer.", captioned `caption`), the focus goes back to the control with
// all its text selected, `value` keeps what it had, and the result is false.
bool GetInt(HWND dialog, int id, int& value, const std::wstring& caption);

}  // namespace ui
