/*
 * Reads dialog templates out of a program file and gives window class names in one comparable
 * form. LoadDialogTemplate maps the file as data, copies out the resource and hands the bytes to
 * the parser; ClassOf then turns a parsed control's class, ordinal or name, into lower-case text.
 * ProgramPath supplies the path from the environment, empty when the variable is unset.
 */
#include "ProgramTemplate.h"

#include <cwctype>
#include <memory>
#include <stdexcept>
#include <vector>

namespace probe {

namespace {

struct ModuleFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

std::wstring Lower(std::u16string text) {
  std::wstring out(text.begin(), text.end());
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

}  // namespace

restest::DialogTemplate LoadDialogTemplate(const std::wstring& path, int id) {
  // Mapped as data, the program's code does not run here.
  const Module module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) throw std::runtime_error("cannot load the program file as data");
  HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
  HGLOBAL loaded = found ? LoadResource(module.get(), found) : nullptr;
  const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!bytes) throw std::runtime_error("no dialog template " + std::to_string(id));
  // Copied because the resource bytes lie in the mapping, which ends when `module` is destroyed.
  const std::vector<uint8_t> data(bytes, bytes + SizeofResource(module.get(), found));
  return restest::parseDialogEx(data);
}

std::wstring ProgramPath() {
  // This size counts the terminating null; the second call's length does not.
  const DWORD size = GetEnvironmentVariableW(L"VELBO_DIALOG_PROGRAM", nullptr, 0);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size);
  const DWORD length = GetEnvironmentVariableW(L"VELBO_DIALOG_PROGRAM", buffer.data(), size);
  return std::wstring(buffer.data(), length);
}

std::wstring ClassOf(const restest::DialogControl& control) {
  if (!control.windowClass.isOrdinal) return Lower(control.windowClass.name);
  switch (control.windowClass.ordinal) {
    case 0x80:
      return L"button";
    case 0x81:
      return L"edit";
    case 0x82:
      return L"static";
    case 0x83:
      return L"listbox";
    case 0x84:
      return L"scrollbar";
    case 0x85:
      return L"combobox";
    default:
      // An ordinal outside the predefined six stays visible as a number: 0x86 gives "#134".
      return L"#" + std::to_wstring(control.windowClass.ordinal);
  }
}

}  // namespace probe
