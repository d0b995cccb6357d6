#include "Encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <stdexcept>
#include <utility>
#endif

namespace {

#ifdef _WIN32

// Code page `from` through UTF-16 to the code page `codePage`.
std::string Convert(const std::string& text, UINT from, UINT codePage) {
  if (text.empty() || codePage == from) return text;
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return text;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(from, 0, text.data(), length, wide.data(), wideLength);
  const int outLength =
      WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (outLength <= 0) return text;
  std::string out(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), wideLength, out.data(), outLength, nullptr,
                      nullptr);
  return out;
}

UINT ConsoleCodePage() {
  // No console at all (a detached process): the system's ANSI code page stands in.
  const UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetACP();
}

UINT CodePageOf(TextEncoding to) {
  return to == TextEncoding::Utf8 ? CP_UTF8 : to == TextEncoding::Cp1251 ? 1251 : ConsoleCodePage();
}

#else

class Converter {
 public:
  // `replacement` stands for a byte that has no character in `from` or `to`.
  Converter(const char* to, const char* from, std::string replacement)
      : cd_(iconv_open(to, from)),
        replacement_(std::move(replacement)),
        utf8Source_(std::string(from) == "UTF-8") {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Run(const std::string& text) {
    std::string out;
    std::string input = text;  // iconv takes a non-const input pointer
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno == EINVAL) {
        out += replacement_;  // cut short at the end
        break;
      }
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // A byte without a character (0x98 in Windows-1251, say), or a character the target
        // lacks: the replacement in its place, once for all of a UTF-8 character's bytes.
        out += replacement_;
        do {
          ++in;
          --inLeft;
        } while (utf8Source_ && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
  std::string replacement_;
  bool utf8Source_;
};

const char* IconvName(TextEncoding to) { return to == TextEncoding::Cp1251 ? "CP1251" : "UTF-8"; }
const char* ReplacementIn(TextEncoding to) {
  return to == TextEncoding::Cp1251 ? "?" : "\xEF\xBF\xBD";  // U+FFFD
}

#endif

}  // namespace

std::string FromCp1251(const std::string& text, TextEncoding to) {
  if (to == TextEncoding::Cp1251) return text;
#ifdef _WIN32
  return Convert(text, 1251, to == TextEncoding::Utf8 ? CP_UTF8 : ConsoleCodePage());
#else
  Converter converter("UTF-8", "CP1251", ReplacementIn(TextEncoding::Utf8));
  return converter.Run(text);
#endif
}

std::string FromUtf8(const std::string& text, TextEncoding to) {
#ifdef _WIN32
  return Convert(text, CP_UTF8, CodePageOf(to));
#else
  if (to != TextEncoding::Cp1251) return text;
  Converter converter("CP1251", "UTF-8", ReplacementIn(to));
  return converter.Run(text);
#endif
}

std::string FromSystemText(const std::string& text, TextEncoding to) {
#ifdef _WIN32
  return Convert(text, GetACP(), CodePageOf(to));
#else
  const std::string from = nl_langinfo(CODESET);
  const std::string target = IconvName(to);
  // ASCII (the C locale's) is a part of both.
  if (from == target || from == "ANSI_X3.4-1968") return text;
  Converter converter(target.c_str(), from.c_str(), ReplacementIn(to));
  return converter.Run(text);
#endif
}
