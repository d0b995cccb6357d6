#include "serial/MiniCom.h"
#include "text/Charset.h"

std::string SysErrorText(std::uint32_t code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is where the system puts its own buffer's address.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return std::string();
  // Up to the NUL, CR LF included; in the system's set, made UTF-8 here where it comes in.
  std::string result(text);
  LocalFree(text);
  return text::SystemToUtf8(result);
}

std::string LastErrorText() { return SysErrorText(GetLastError()); }
