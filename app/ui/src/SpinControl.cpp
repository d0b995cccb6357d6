/*
 * Sends an up-down control its range packed into one message parameter.
 */
#include "ui/SpinControl.h"

#include <commctrl.h>

namespace ui {

void SpinControl::SetRange(short lower, short upper) const {
  // Casting through WORD keeps a negative upper's sign bits out of the high word.
  const auto range = static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(upper)) |
                                         (static_cast<DWORD>(static_cast<WORD>(lower)) << 16));
  SendMessageW(m_hWnd, UDM_SETRANGE, 0, range);
}

}  // namespace ui
