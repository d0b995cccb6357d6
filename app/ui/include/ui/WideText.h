// Texts for the UTF-16 interface of the system.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// The bytes of `text` in code page `codePage` (1251 for the register's Russian texts) as UTF-16.
std::wstring FromCodePage(UINT codePage, const std::string& text);

}  // namespace ui
