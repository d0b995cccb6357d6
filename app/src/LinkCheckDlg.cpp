#include "LinkCheckDlg.h"

#include <string>

#include "AboutDlg.h"
#include "resource.h"
#include "ui/DataExchange.h"
#include "ui/PaintScope.h"
#include "ui/WideText.h"

namespace {
constexpr UINT kCp1251 = 1251;  // the code page of every Russian text the check hands over
constexpr short kSpinLower = 0;
constexpr short kSpinUpper = 100;
}  // namespace

CLinkCheckDlg::CLinkCheckDlg(const ui::Application& app, HWND parent)
    : ui::ModalDialog(app.Instance(), IDD_VELBO7TINFO_DIALOG, parent),
      // LoadIcon gives the large size (SM_CXICON x SM_CYICON); the handle is shared, never freed.
      m_hIcon(LoadIconW(app.Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_app(app) {
  OnMessage(WM_SYSCOMMAND, [this](WPARAM wParam, LPARAM lParam) -> Result {
    if (OnSysCommand(static_cast<UINT>(wParam), lParam)) return Result{0};
    return std::nullopt;
  });
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) -> Result {
    if (OnPaint()) return Result{0};
    return std::nullopt;
  });
  OnMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) -> Result {
    return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
  });
  OnCommand(IDC_CHECK_LINK, BN_CLICKED, [this] { OnCheckLink(); });
}

bool CLinkCheckDlg::ExchangeData(bool save) {
  bool ok = true;
  if (save)
    ok = ui::GetInt(Handle(), IDC_PORT, m_nPort, m_app.Title());
  else
    ui::PutInt(Handle(), IDC_PORT, m_nPort);
  if (ok) m_Spin.Attach(GetDlgItem(Handle(), IDC_SPIN));
  return ok;
}

BOOL CLinkCheckDlg::OnInitDialog() {
  ui::ModalDialog::OnInitDialog();

  if (HMENU menu = GetSystemMenu(Handle(), FALSE)) {
    // LoadString with a zero length hands back a pointer into the resource itself.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(Instance(), IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    if (length > 0 && text) {
      const std::wstring about(text, static_cast<std::size_t>(length));
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }

  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // Only the range is set: the field keeps showing the port number.
  m_Spin.SetRange(kSpinLower, kSpinUpper);

  // The focus goes to the first control with a tab stop, the port field.
  return TRUE;
}

bool CLinkCheckDlg::OnSysCommand(UINT id, LPARAM /*lParam*/) {
  // The low four bits of a system command are the system's own.
  if ((id & 0xFFF0) != IDM_ABOUTBOX) return false;  // Close, Move and the rest: the system's
  // Owned by this dialog, so that the main dialog waits while the box is open.
  CAboutDlg about(Instance(), Handle());
  about.RunModal();
  return true;
}

bool CLinkCheckDlg::OnPaint() {
  if (!IsIconic(Handle())) return false;  // the system paints the dialog and its controls

  ui::PaintScope paint(Handle());
  SendMessageW(Handle(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.Dc()), 0);

  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(Handle(), &rect);
  const int x = (rect.right - rect.left - cxIcon + 1) / 2;
  const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  DrawIcon(paint.Dc(), x, y, m_hIcon);
  return true;
}

HCURSOR CLinkCheckDlg::OnQueryDragIcon() const { return static_cast<HCURSOR>(m_hIcon); }

void CLinkCheckDlg::OnCheckLink() {
  // A field that holds no integer has already been reported; the check then runs with the number
  // held from before.
  ExchangeData(true);
  RunLinkCheck(m_nPort, [this](const LinkCheckOutcome& outcome) { Show(outcome); });
}

void CLinkCheckDlg::Show(const LinkCheckOutcome& outcome) const {
  const std::wstring text = ui::FromCodePage(kCp1251, ShownText(outcome.text));
  const std::wstring caption =
      outcome.caption ? ui::FromCodePage(kCp1251, *outcome.caption) : m_app.Title();
  MessageBoxW(Handle(), text.c_str(), caption.c_str(), MB_OK);
}
