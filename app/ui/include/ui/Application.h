// The application object: one per program, made in WinMain. It knows the program's module and
// title and keeps a pointer to its main window; what the program does is its InitInstance.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

class ModalDialog;

class Application {
 public:
  explicit Application(HINSTANCE instance);
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs InitInstance; when that returns TRUE, a message loop until WM_QUIT. The exit code.
  int Run();

  HINSTANCE Instance() const { return m_instance; }
  // The executable's file name without its extension: the caption of boxes that have none.
  const std::wstring& Title() const { return m_title; }

  void SetMainWindow(ModalDialog* window) { m_mainWindow = window; }
  ModalDialog* MainWindow() const { return m_mainWindow; }

 protected:
  virtual BOOL InitInstance() = 0;

 private:
  HINSTANCE m_instance;
  std::wstring m_title;
  ModalDialog* m_mainWindow = nullptr;  // not owned; lives on InitInstance's stack
};

// "Velbo7TInfo" for "C:\\dir\\Velbo7TInfo.exe": the last path element without its extension.
std::wstring TitleFromModulePath(std::wstring_view path);

}  // namespace ui
