// An up-down control ("msctls_updown32") of a dialog, bound by id once the dialog exists.
#pragma once

#include <windows.h>

namespace ui {

class SpinControl {
 public:
  void Attach(HWND window) { m_hWnd = window; }
  HWND Handle() const { return m_hWnd; }

  // UDM_SETRANGE takes the upper value in the low word and the lower value in the high word.
  void SetRange(short lower, short upper) const;

 private:
  HWND m_hWnd = nullptr;  // owned by the dialog
};

}  // namespace ui
