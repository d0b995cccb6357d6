#include "LinkCheckApp.h"

#include <commctrl.h>

#include "LinkCheckDlg.h"

BOOL CLinkCheckApp::InitInstance() {
  // Registers the common control classes; the dialog's port field has an up-down control.
  InitCommonControls();

  // No settings are kept anywhere: nothing is read from or written to the registry.

  CLinkCheckDlg dialog(*this);
  dialog.RunModal();

  // The dialog was the whole program: it ends when the dialog is closed.
  return FALSE;
}
