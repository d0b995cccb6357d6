// The encoding text leaves the program in. Inside, every text is UTF-8 (the system's messages and
// the register's texts are made so where they come in); only the one writer, TextOutput, turns it
// into the output's bytes, through an OutputEncoding.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>

#include "text/Charset.h"

// What --encoding names.
enum class TextEncoding {
  Console,  // the terminal's: the locale's own set on Linux; on Windows the console itself, or
            // the ANSI code page for a file or a pipe
  Utf8,
  Cp1251,
};

enum class OutputStream { Out, Err };

class OutputEncoding {
 public:
  explicit OutputEncoding(const text::Charset& charset, bool console = false);
  // What `chosen` means for the stream, as the program runs now.
  static OutputEncoding For(TextEncoding chosen, OutputStream stream);

  // The UTF-8 `text` as the output shows it, still UTF-8: every control character (C0, DEL and
  // the C1 controls) as \xHH, and every byte that is not part of a UTF-8 character as \xHH, unless
  // the output's set has that byte as a character of its own (a port name in Windows-1251 on a
  // Windows-1251 output): such a byte stays as it is.
  std::string Shown(const std::string& text) const;
  // The characters a Shown text takes on the screen.
  static std::size_t Width(const std::string& shown);
  // A Shown text in the output's bytes: UTF-8 for a Windows console (written as UTF-16), the
  // output set's otherwise; a character the set lacks becomes '?'.
  std::string Bytes(const std::string& shown) const;

  // A Windows console: written as UTF-16 (WriteConsoleW), whatever its code page.
  bool Console() const { return console_; }
  bool Utf8() const { return console_ || text::IsUtf8(charset_); }

 private:
  text::Charset charset_;
  bool console_;
  std::bitset<128> ownBytes_;  // which of 0x80..0xFF stand alone in the set
};
