#include "Encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#include <stdexcept>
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

#else

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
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
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // A byte without a character in Windows-1251 (0x98): U+FFFD in its place.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

#endif

}  // namespace

std::string FromCp1251(const std::string& text, TextEncoding to) {
  if (to == TextEncoding::Cp1251) return text;
#ifdef _WIN32
  return Convert(text, 1251, to == TextEncoding::Utf8 ? CP_UTF8 : ConsoleCodePage());
#else
  Converter converter("UTF-8", "CP1251");
  return converter.Run(text);
#endif
}

std::string FromSystemText(const std::string& text, TextEncoding to) {
#ifdef _WIN32
  const UINT target = to == TextEncoding::Utf8     ? CP_UTF8
                      : to == TextEncoding::Cp1251 ? 1251
                                                   : ConsoleCodePage();
  return Convert(text, GetACP(), target);
#else
  (void)to;  // the C library's texts are in the program's locale, which is never switched here
  return text;
#endif
}
