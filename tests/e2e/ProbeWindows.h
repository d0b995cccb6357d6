// Reading another process's dialog windows from outside, as a user's tools would: by caption,
// class and owner, with messages the system carries across processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace probe {

// The top-level dialog with this caption, waiting up to `ms` for it to appear; null when none.
HWND WaitForDialog(const std::wstring& caption, DWORD ms);
// A visible dialog (#32770) owned by `owner`, waiting up to `ms`; null when none appeared.
HWND WaitForOwnedBox(HWND owner, DWORD ms);
// Waits up to `ms` until `window` is gone (or hidden).
bool WaitGone(HWND window, DWORD ms);
// Waits up to `ms` until `window` no longer exists: hidden is not enough, a hidden window may still
// hold the keyboard focus.
bool WaitDestroyed(HWND window, DWORD ms);
// Waits up to `ms` until `dialog` takes keys again: the focus is the dialog or one of its controls
// and no box it owns is open. The window keys go to; null when that did not happen in time.
HWND WaitForInput(HWND dialog, DWORD ms);

std::wstring Text(HWND window);  // WM_GETTEXT, which works across processes
std::wstring ClassName(HWND window);
std::vector<HWND> Children(HWND dialog);  // in Z order, which is the tab order

// The control that has the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window);
// The active top-level window of the thread that owns `window`.
HWND ActiveOf(HWND window);

std::string Utf8(const std::wstring& text);
// \n, \r, \t, \ and other control characters (\uXXXX) as escapes: a text is one line of output.
std::string Escaped(const std::wstring& text);

// Dialog base units of `dialog`, found from its client size and its size in dialog units; false
// when no base unit gives exactly that client size.
bool BaseUnits(HWND dialog, int widthDlu, int heightDlu, int& baseX, int& baseY);
// The dialog unit that the dialog manager maps to `pixels` with base unit `base` (4 for x,
// 8 for y per base unit); -1 when none maps exactly.
int ToDlu(int pixels, int base, int per);

}  // namespace probe
