/*
 * Works out the program's title once, at construction, from the path of its module, and runs
 * InitInstance.
 */
#include "ui/Application.h"

#include <vector>

namespace ui {

namespace {

std::wstring ModulePath(HINSTANCE instance) {
  // The path may be longer than MAX_PATH: grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(instance, buffer.data(), size);
    if (length == 0) return {};
    // A truncated path comes back with length equal to size, so only a smaller length proves that
    // it fitted; otherwise 260 grows to 520 and so on.
    if (length < size) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::wstring TitleFromModulePath(std::wstring_view path) {
  const auto slash = path.find_last_of(L"\\/:");
  std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  // Searched after the directories are cut off, so a dot in a folder name doesn't count; "a.b.exe"
  // gives "a.b".
  const auto dot = name.find_last_of(L'.');
  if (dot != std::wstring_view::npos) name = name.substr(0, dot);
  return std::wstring(name);
}

Application::Application(HINSTANCE instance)
    : m_instance(instance), m_title(TitleFromModulePath(ModulePath(instance))) {}

int Application::Run() {
  static_cast<void>(InitInstance());
  return 0;
}

}  // namespace ui
