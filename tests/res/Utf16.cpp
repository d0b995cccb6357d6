/*
 * Converts UTF-8 to UTF-16 units through iconv, and turns units and resource identifiers into
 * ASCII for failure messages. The conversion makes one iconv call into a buffer large enough for
 * the worst case, so there is no loop for more room. Invalid or cut-off input throws
 * std::runtime_error.
 */
#include "Utf16.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace restest {

namespace {

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

}  // namespace

std::u16string utf16FromUtf8(const std::string& utf8) {
  iconv_t raw = iconv_open("UTF-16LE", "UTF-8");
  if (raw == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv cannot convert UTF-8 to UTF-16LE");
  }
  std::unique_ptr<void, IconvCloser> handle(raw);
  std::vector<char> in(utf8.begin(), utf8.end());
  // A UTF-8 byte never yields more than two bytes of UTF-16, and the extra two keep the buffer
  // non-empty for empty text.
  std::vector<char> out(utf8.size() * 2 + 2);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(raw, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("iconv failed on the UTF-8 text, errno " + std::to_string(errno));
  }
  const std::size_t produced = out.size() - outLeft;
  std::u16string result;
  for (std::size_t i = 0; i + 1 < produced; i += 2) {
    // Without the unsigned casts a signed char A9 would turn 0x00A9 into 0xFFA9.
    result += static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                    (static_cast<unsigned char>(out[i + 1]) << 8));
  }
  return result;
}

std::string printable(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::string printable(const SzOrOrd& id) {
  return id.isOrdinal ? "#" + std::to_string(id.ordinal) : "\"" + printable(id.name) + "\"";
}

void PrintTo(const SzOrOrd& id, std::ostream* os) { *os << printable(id); }

}  // namespace restest
