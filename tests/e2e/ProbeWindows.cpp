/*
 * Finds windows and waits for them, reads their text, class and focus, and turns pixel sizes back
 * into dialog units. The waits poll until their condition holds or the time is up, and report a
 * time-out as null or false. WaitForInput combines the focus query with the search for owned
 * boxes, so a dialog behind a message box does not count as ready. No state is kept between calls.
 */
#include "ProbeWindows.h"

#include <cwchar>
#include <cwctype>

namespace probe {

namespace {

constexpr DWORD kPollMs = 50;

struct BoxSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindOwnedBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  // #32770 is the system's window class for dialogs, message boxes included. Returning FALSE on a
  // match ends the enumeration.
  if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
      ClassName(window) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND WaitForDialog(const std::wstring& caption, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowW(L"#32770", caption.c_str());
    if (window && IsWindowVisible(window)) return window;
    // The unsigned difference stays right when the tick count wraps around. The check follows the
    // search, so even with ms 0 there is at least one look.
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(kPollMs);
  }
}

HWND WaitForOwnedBox(HWND owner, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    BoxSearch search{owner, nullptr};
    EnumWindows(&FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(kPollMs);
  }
}

// A window that is merely hidden counts as gone here; WaitDestroyed insists that the handle is no
// longer valid.
bool WaitGone(HWND window, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(kPollMs);
  }
}

bool WaitDestroyed(HWND window, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (!IsWindow(window)) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(kPollMs);
  }
}

HWND WaitForInput(HWND dialog, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND focus = FocusOf(dialog);
    if (focus && (focus == dialog || IsChild(dialog, focus)) && IsWindowVisible(focus) &&
        !WaitForOwnedBox(dialog, 0))
      return focus;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(kPollMs);
  }
}

std::wstring Text(HWND window) {
  DWORD_PTR length = 0;
  // The time limit keeps a hung window from blocking the caller. A failure gives an empty string,
  // the same as a window without text.
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return {};
  std::vector<wchar_t> buffer(length + 1);
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  return std::wstring(buffer.data(), got);
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  std::wstring result(name, static_cast<std::size_t>(length > 0 ? length : 0));
  for (auto& c : result) c = static_cast<wchar_t>(std::towlower(c));
  return result;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  // The call fails unless the structure's size is filled in. It asks the window's own thread, as
  // GetFocus would see only the calling one.
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

HWND ActiveOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndActive;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\t':
        out += L"\\t";
        break;
      case L'\\':
        out += L"\\\\";
        break;
      default:
        if (c < 0x20 || c == 0xFFFF) {
          wchar_t code[8];
          swprintf(code, 8, L"\\u%04X", static_cast<unsigned>(c));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return Utf8(out);
}

bool BaseUnits(HWND dialog, int widthDlu, int heightDlu, int& baseX, int& baseY) {
  RECT client;
  if (!GetClientRect(dialog, &client)) return false;
  baseX = baseY = -1;
  // Tries each base until the dialog's size in units gives its client size in pixels: 200 units
  // and 300 pixels give 6, as 200 * 6 / 4 = 300. False if either direction has no match.
  for (int b = 1; b < 64; ++b) {
    if (baseX < 0 && MulDiv(widthDlu, b, 4) == client.right) baseX = b;
    if (baseY < 0 && MulDiv(heightDlu, b, 8) == client.bottom) baseY = b;
  }
  return baseX > 0 && baseY > 0;
}

int ToDlu(int pixels, int base, int per) {
  // Searches upwards because MulDiv rounds: with base 6 and per 4, 9 pixels are 6 units, but 10
  // pixels match none and give -1.
  for (int d = 0; d < 2000; ++d)
    if (MulDiv(d, base, per) == pixels) return d;
  return -1;
}

}  // namespace probe
