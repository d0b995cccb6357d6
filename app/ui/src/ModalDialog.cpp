/*
 * Runs a dialog template modally and routes its window's messages to the object behind it.
 * RunModal hands `this` to DialogBoxParamW, WM_INITDIALOG stores it with the window, and from then
 * on DialogProc finds it there and calls Dispatch. Commands go to the command table first and then
 * to OnOK or OnCancel; other messages go to the message table. WM_INITDIALOG itself reaches
 * OnInitDialog directly and never the table.
 */
#include "ui/ModalDialog.h"

namespace ui {

ModalDialog::ModalDialog(HINSTANCE instance, int templateId, HWND owner)
    : m_instance(instance), m_templateId(templateId), m_owner(owner) {}

INT_PTR ModalDialog::RunModal() {
  const INT_PTR result = DialogBoxParamW(m_instance, MAKEINTRESOURCEW(m_templateId), m_owner,
                                         &ModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  // The window is destroyed by now, so its handle must not be kept.
  m_hWnd = nullptr;
  return result;
}

void ModalDialog::OnMessage(UINT message, MessageHandler handler) {
  // Registering the same message again replaces the earlier handler.
  m_messages[message] = std::move(handler);
}

void ModalDialog::OnCommand(int id, WORD code, CommandHandler handler) {
  m_commands[{id, code}] = std::move(handler);
}

BOOL ModalDialog::OnInitDialog() {
  ExchangeData(false);
  return TRUE;
}

bool ModalDialog::ExchangeData(bool /*save*/) { return true; }

void ModalDialog::OnOK() {
  if (ExchangeData(true)) End(IDOK);
}

void ModalDialog::OnCancel() { End(IDCANCEL); }

void ModalDialog::End(INT_PTR result) { EndDialog(m_hWnd, result); }

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<ModalDialog*>(lParam);
    // The object and its handle are stored before OnInitDialog, since calls made there can send
    // messages back into this procedure.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->m_hWnd = window;
    return self->OnInitDialog();
  }
  // Messages before WM_INITDIALOG (WM_SETFONT and the like) find no object yet.
  auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  return self->Dispatch(message, wParam, lParam);
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const auto command = m_commands.find({id, code});
    // Looked up before the defaults, so a handler registered for IDOK or IDCANCEL with BN_CLICKED
    // replaces OnOK or OnCancel.
    if (command != m_commands.end()) {
      command->second();
      return TRUE;
    }
    // Buttons, Enter, Esc and the close box all come as BN_CLICKED of IDOK or IDCANCEL.
    if (code == BN_CLICKED && id == IDOK) {
      OnOK();
      return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
    return FALSE;
  }
  const auto handler = m_messages.find(message);
  if (handler == m_messages.end()) return FALSE;
  const Result result = handler->second(wParam, lParam);
  // No value differs from the value 0: a paint handler returning Result{0} has answered, and the
  // system's default handling is skipped.
  if (!result) return FALSE;
  return Answer(message, *result);
}

INT_PTR ModalDialog::Answer(UINT message, INT_PTR value) {
  switch (message) {
    // The dialog procedure's own result is these messages' answer.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return value;
    default:
      // For all others the answer goes through DWLP_MSGRESULT; TRUE says "handled".
      SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, value);
      return TRUE;
  }
}

}  // namespace ui
