/*
 * Ties the IDD_ABOUTBOX template to the modal dialog base, registering no handlers.
 */
#include "AboutDlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg(HINSTANCE instance, HWND owner)
    : ui::ModalDialog(instance, IDD_ABOUTBOX, owner) {}
