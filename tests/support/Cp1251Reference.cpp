/*
 * Converts whole strings with iconv, one descriptor per call, and turns a failure into a
 * runtime_error; ShownInCharset relies on that error to find the characters a set lacks.
 */
#include "Cp1251Reference.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace {
std::string Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::vector<char> out(in.size() * 4 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Closed before the result is looked at, so the throw does not leak the descriptor.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv");
  return std::string(out.data(), out.size() - dstLeft);
}
}  // namespace

std::string Cp1251Of(const std::string& utf8) { return Convert("CP1251", "UTF-8", utf8); }
std::string Utf8Of(const std::string& cp1251) { return Convert("UTF-8", "CP1251", cp1251); }
std::string InCharset(const std::string& utf8, const char* charset) {
  return Convert(charset, "UTF-8", utf8);
}

std::string ShownInCharset(const std::string& utf8, const char* charset) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xD0 means 2 bytes, 0xE2 means 3. One character at a time
    // goes to iconv, so a failure costs exactly one mark.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    try {
      out += Convert(charset, "UTF-8", utf8.substr(i, length));
    } catch (const std::runtime_error&) {
      out += '?';
    }
    i += length;
  }
  return out;
}
