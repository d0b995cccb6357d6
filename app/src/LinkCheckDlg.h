// The main dialog: the port field with its up-down control and the button that runs one check.
#pragma once

#include "check/LinkCheck.h"
#include "ui/Application.h"
#include "ui/ModalDialog.h"
#include "ui/SpinControl.h"

class CLinkCheckDlg : public ui::ModalDialog {
 public:
  explicit CLinkCheckDlg(const ui::Application& app, HWND parent = nullptr);

  HICON m_hIcon;
  int m_nPort = 0;
  ui::SpinControl m_Spin;

 protected:
  bool ExchangeData(bool save) override;
  BOOL OnInitDialog() override;

 private:
  // Each returns false to hand the message on to the system.
  bool OnSysCommand(UINT id, LPARAM lParam);
  bool OnPaint();
  HCURSOR OnQueryDragIcon() const;
  void OnCheckLink();
  void Show(const LinkCheckOutcome& outcome) const;

  const ui::Application& m_app;
};
