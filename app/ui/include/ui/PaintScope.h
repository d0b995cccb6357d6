// BeginPaint / EndPaint around one WM_PAINT, so the window is validated whatever happens.
#pragma once

#include <windows.h>

namespace ui {

class PaintScope {
 public:
  explicit PaintScope(HWND window) : m_hWnd(window), m_hdc(BeginPaint(window, &m_ps)) {}
  ~PaintScope() { EndPaint(m_hWnd, &m_ps); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  HDC Dc() const { return m_hdc; }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps{};
  HDC m_hdc;
};

}  // namespace ui
