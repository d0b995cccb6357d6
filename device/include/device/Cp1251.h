// Russian texts are kept readable as UTF-8 in the sources and turned into the register's and the
// dialogs' Windows-1251 bytes at compile time. Only the letters these texts use are known: any
// other character stops the build instead of slipping through as the wrong byte.
#pragma once

#include <cstddef>
#include <string>

namespace cp1251 {

template <std::size_t N>
struct Text {
  char bytes[N] = {};  // NUL-terminated, never longer than the UTF-8 source
  std::size_t size = 0;

  constexpr const char* c_str() const { return bytes; }
  std::string str() const { return std::string(bytes, size); }
  operator std::string() const { return str(); }
};

namespace detail {
// Windows-1251 byte of one Unicode code point, or -1 when the texts never need it.
constexpr int Byte(unsigned cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);  // А..я
  if (cp == 0x0401) return 0xA8;                                                  // Ё
  if (cp == 0x0451) return 0xB8;                                                  // ё
  if (cp == 0x2116) return 0xB9;                                                  // №
  return -1;
}
struct UnknownCharacter {};  // thrown only while compiling: a character without a byte above
}  // namespace detail

template <std::size_t N>
constexpr Text<N> FromUtf8(const char (&utf8)[N]) {
  Text<N> out{};
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = 0;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      i += 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      i += 3;
    } else {
      throw detail::UnknownCharacter{};
    }
    int b = detail::Byte(cp);
    if (b < 0) throw detail::UnknownCharacter{};
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}

}  // namespace cp1251

// CP1251("Текст") is a compile-time constant holding the Windows-1251 bytes of the text.
#define CP1251(utf8) (::cp1251::FromUtf8(utf8))
