/*
 * Words a system error code for a message, with separate versions for Windows and for errno.
 */
#include "FileErrorText.h"

#ifdef _WIN32

#include "Messages.h"
#include "serial/MiniCom.h"

std::string FileErrorText(unsigned long code) {
  std::string text = SysErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A code whose text is empty, or only line breaks, is still told by its number.
  return text.empty() ? Fill(tr("error {1}"), {std::to_string(code)}) : text;
}

#else

#include <system_error>

#include "text/Charset.h"

std::string FileErrorText(int err) {
  return text::SystemToUtf8(std::generic_category().message(err));
}

#endif
