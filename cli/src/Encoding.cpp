#include "Encoding.h"

#include "TerminalText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

#ifndef _WIN32
// The locale's set, when the system can write it; the C locale's ASCII is no choice of the
// user's, and UTF-8 keeps the register's Russian texts readable there.
text::Charset LocaleCharset() {
  const text::Charset charset = text::SystemCharset();
  if (charset.empty() || charset == "ANSI_X3.4-1968") return text::Utf8Charset();
  const iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text::Utf8Charset();
  iconv_close(cd);
  return charset;
}
#endif

}  // namespace

OutputEncoding::OutputEncoding(const text::Charset& charset, bool console)
    : charset_(console ? text::Utf8Charset() : charset), console_(console) {
  if (Utf8()) return;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    ownBytes_[byte - 0x80] = text::IsOwnCharacter(static_cast<unsigned char>(byte), charset_);
}

OutputEncoding OutputEncoding::For(TextEncoding chosen, OutputStream stream) {
  if (chosen == TextEncoding::Utf8) return OutputEncoding(text::Utf8Charset());
  if (chosen == TextEncoding::Cp1251) return OutputEncoding(text::Cp1251Charset());
#ifdef _WIN32
  const HANDLE handle =
      GetStdHandle(stream == OutputStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
    return OutputEncoding(text::Utf8Charset(), true);
  return OutputEncoding(GetACP());
#else
  (void)stream;
  return OutputEncoding(LocaleCharset());
#endif
}

std::string OutputEncoding::Shown(const std::string& text) const {
  return PrintableUtf8(text, [this](unsigned char byte) {
    return byte >= 0x80 && ownBytes_[static_cast<std::size_t>(byte - 0x80)];
  });
}

std::size_t OutputEncoding::Width(const std::string& shown) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < shown.size();) {
    const std::size_t length = Utf8Length(shown, i);
    i += length == 0 ? 1 : length;
    ++width;
  }
  return width;
}

std::string OutputEncoding::Bytes(const std::string& shown) const {
  if (Utf8()) return shown;
  // Runs of UTF-8 characters are converted; a byte that stands alone went through Shown as one
  // of the set's own and passes as it is.
  std::string out;
  std::string run;
  const auto flush = [&] {
    out += text::Convert(run, text::Utf8Charset(), charset_, "?");
    run.clear();
  };
  for (std::size_t i = 0; i < shown.size();) {
    const std::size_t length = Utf8Length(shown, i);
    if (length == 0) {
      flush();
      out += shown[i++];
    } else {
      run.append(shown, i, length);
      i += length;
    }
  }
  flush();
  return out;
}
