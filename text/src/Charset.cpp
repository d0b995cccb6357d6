#include "text/Charset.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#endif

namespace text {

namespace {

const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

#ifdef _WIN32

std::wstring Wide(const std::string& text, UINT from, DWORD flags) {
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(from, flags, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(from, flags, text.data(), length, wide.data(), wideLength);
  return wide;
}

#else

// A conversion the system has, or none (a static program without the system's converters).
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (Usable()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

#endif

}  // namespace

#ifdef _WIN32

Charset Utf8Charset() { return CP_UTF8; }
Charset Cp1251Charset() { return 1251; }
Charset SystemCharset() { return GetACP(); }
bool IsUtf8(const Charset& charset) { return charset == CP_UTF8; }

std::string Convert(const std::string& text, const Charset& from, const Charset& to,
                    const std::string& replacement) {
  if (text.empty() || from == to) return text;
  // A byte without a character comes through as U+FFFD, which the target then gets as it can.
  const std::wstring wide = Wide(text, from, 0);
  if (to == CP_UTF8) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
  }
  // Character by character, so that one the target lacks becomes the replacement, not a best fit.
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const int units = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() ? 2 : 1;
    char bytes[8];
    BOOL lacked = FALSE;
    const int length = WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, wide.data() + i, units, bytes,
                                           sizeof bytes, nullptr, &lacked);
    if (length <= 0 || lacked || wide[i] == 0xFFFD) {
      out += replacement;
    } else {
      out.append(bytes, static_cast<std::size_t>(length));
    }
    i += static_cast<std::size_t>(units - 1);
  }
  return out;
}

bool IsOwnCharacter(unsigned char byte, const Charset& charset) {
  if (charset == CP_UTF8) return false;
  const char c = static_cast<char>(byte);
  wchar_t wide = 0;
  if (MultiByteToWideChar(charset, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) != 1) return false;
  return wide >= 0xA0 && wide != 0xFFFD;
}

#else

Charset Utf8Charset() { return "UTF-8"; }
Charset Cp1251Charset() { return "CP1251"; }
Charset SystemCharset() { return nl_langinfo(CODESET); }
bool IsUtf8(const Charset& charset) { return charset == "UTF-8"; }

std::string Convert(const std::string& text, const Charset& from, const Charset& to,
                    const std::string& replacement) {
  if (text.empty() || from == to) return text;
  const Iconv cd(to, from);
  if (!cd.Usable()) return text;  // better the text as it came than none
  const bool utf8Source = IsUtf8(from);
  std::string out;
  std::string input = text;  // iconv takes a non-const input pointer
  char* in = input.data();
  std::size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc == static_cast<std::size_t>(-1) && errno == EINVAL) {
      out += replacement;  // cut short at the end
      break;
    }
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte without a character (0x98 in Windows-1251, say), or a character the target
      // lacks: the replacement in its place, once for all of a UTF-8 character's bytes.
      out += replacement;
      do {
        ++in;
        --inLeft;
      } while (utf8Source && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  return out;
}

bool IsOwnCharacter(unsigned char byte, const Charset& charset) {
  if (IsUtf8(charset)) return false;
  const Iconv cd("UTF-8", charset);
  if (!cd.Usable()) return false;
  char in = static_cast<char>(byte);
  char* inPtr = &in;
  std::size_t inLeft = 1;
  char out[8];
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
    return false;
  // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
  const std::size_t length = static_cast<std::size_t>(outPtr - out);
  return length > 0 &&
         !(length == 2 && out[0] == '\xC2' && static_cast<unsigned char>(out[1]) < 0xA0);
}

#endif

std::string SystemToUtf8(const std::string& text) {
  const Charset system = SystemCharset();
  if (IsUtf8(system)) return text;
  return Convert(text, system, Utf8Charset(), kUtf8Replacement);
}

std::string Cp1251ToUtf8(const std::string& text) {
  return Convert(text, Cp1251Charset(), Utf8Charset(), kUtf8Replacement);
}

}  // namespace text
