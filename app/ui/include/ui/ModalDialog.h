// A modal dialog made from a dialog template (DialogBoxParamW), with a message table: derived
// dialogs register a handler per message or per command notification in their constructors.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace ui {

class ModalDialog {
 public:
  // `owner` null: a dialog of its own, without an owner window.
  ModalDialog(HINSTANCE instance, int templateId, HWND owner);
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Shows the dialog and returns when it has ended: the value given to End, or -1 when the
  // template could not be made into a window.
  INT_PTR RunModal();

  HWND Handle() const { return m_hWnd; }
  HINSTANCE Instance() const { return m_instance; }

 protected:
  // A handler's answer; none hands the message on to the system's default dialog handling.
  using Result = std::optional<INT_PTR>;
  using MessageHandler = std::function<Result(WPARAM, LPARAM)>;
  using CommandHandler = std::function<void()>;

  void OnMessage(UINT message, MessageHandler handler);
  // A WM_COMMAND from control `id` with notification `code` (BN_CLICKED for a button press).
  void OnCommand(int id, WORD code, CommandHandler handler);

  // The window exists, its controls too. Default: the first data exchange, then TRUE so that the
  // system puts the focus on the first control with a tab stop.
  virtual BOOL OnInitDialog();
  // Moves member values into the controls (save false) or the controls' contents into the
  // members (save true). False when a control's contents could not be taken.
  virtual bool ExchangeData(bool save);
  // OK (the Enter key too): closes only when the data exchange succeeds.
  virtual void OnOK();
  // Cancel: Esc, the close box and the system menu's Close all arrive here.
  virtual void OnCancel();

  void End(INT_PTR result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Answer(UINT message, INT_PTR value);

  HINSTANCE m_instance;
  int m_templateId;
  HWND m_owner;
  HWND m_hWnd = nullptr;
  std::map<UINT, MessageHandler> m_messages;
  std::map<std::pair<int, WORD>, CommandHandler> m_commands;
};

}  // namespace ui
