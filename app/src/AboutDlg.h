// The About box: no data of its own; OK, Esc and its close box end it.
#pragma once

#include "ui/ModalDialog.h"

class CAboutDlg : public ui::ModalDialog {
 public:
  CAboutDlg(HINSTANCE instance, HWND owner);
};
