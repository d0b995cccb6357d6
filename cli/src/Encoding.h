// The register's and the check's texts are Windows-1251; the terminal wants its own encoding.
#pragma once

#include <string>

enum class TextEncoding {
  Console,  // the terminal's: the console output code page on Windows, UTF-8 elsewhere
  Utf8,
  Cp1251,  // the bytes unchanged
};

// The Windows-1251 text in `to`, through the system's converter. Zero bytes are kept; a byte
// with no character, or a character the target lacks, becomes a replacement character.
std::string FromCp1251(const std::string& text, TextEncoding to);

// A UTF-8 text (the command line's translations) in `to`; a character the target lacks becomes a
// replacement character.
std::string FromUtf8(const std::string& text, TextEncoding to);

// A text of the system's (its error messages): from the system's ANSI code page on Windows into
// `to`; elsewhere from the character set of the C library's locale (its messages follow the
// user's language) into `to`.
std::string FromSystemText(const std::string& text, TextEncoding to);
