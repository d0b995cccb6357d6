// The application object: one per program, made in WinMain. It knows the program's module and
// title; what the program does is its InitInstance.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

class Application {
 public:
  explicit Application(HINSTANCE instance);
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs InitInstance, whose modal dialogs are the whole program: no message loop follows, and
  // what it returns changes nothing. The exit code, 0.
  int Run();

  HINSTANCE Instance() const { return m_instance; }
  // The executable's file name without its extension: the caption of boxes that have none.
  const std::wstring& Title() const { return m_title; }

 protected:
  virtual BOOL InitInstance() = 0;

 private:
  HINSTANCE m_instance;
  std::wstring m_title;
};

// "Velbo7TInfo" for "C:\\dir\\Velbo7TInfo.exe": the last path element without its extension.
std::wstring TitleFromModulePath(std::wstring_view path);

}  // namespace ui
