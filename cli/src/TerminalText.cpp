/*
 * Copies a text piece by piece, replacing what must not reach a terminal with four-character
 * escapes. For UTF-8, Utf8Length decides at each non-ASCII byte whether a whole character starts
 * there, and the caller's predicate is asked only about bytes where none does. Printable shares
 * that path with a predicate that refuses every byte; for other encodings it escapes controls
 * alone and passes bytes from 0x80 up unchanged.
 */
#include "TerminalText.h"

#include <cstdint>

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

// `i` must be below the size, since the lead byte is read before any length check.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80..9F would be an overlong form, and ED A0..BF a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past a truncated character.
  if (i + length > s.size()) return 0;
  if (b(i + 1) < low || b(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return length;
}

std::string Printable(const std::string& text, bool utf8) {
  if (utf8) return PrintableUtf8(text, [](unsigned char) { return false; });
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) {
      AppendEscaped(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string PrintableUtf8(const std::string& text,
                          const std::function<bool(unsigned char)>& standsAlone) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (IsControl(byte)) {
        AppendEscaped(out, byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(text, i);
    // U+0080..U+009F are C2 80..C2 9F: the C1 controls, CSI among them.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 && standsAlone(byte)) {
      out += text[i++];
    } else if (length == 0 || c1) {
      const std::size_t count = c1 ? 2 : 1;
      for (std::size_t k = 0; k < count; ++k)
        AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
      // A malformed byte is consumed alone, so the next one can still start a character: E2 41
      // becomes \xE2 and then A.
      i += count;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}
