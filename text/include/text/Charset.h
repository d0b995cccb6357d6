// Text in the system's character sets and UTF-8, the one encoding text has inside the programs:
// iconv's on Linux, the code pages on Windows. Text is made UTF-8 where it comes in (the system's
// messages, the register's Windows-1251 texts) and leaves in another set only through the command
// line's one writer.
#pragma once

#include <string>

namespace text {

#ifdef _WIN32
using Charset = unsigned;  // a code page: 1251, 866, 65001 for UTF-8
#else
using Charset = std::string;  // iconv's name: "CP1251", "KOI8-R", "UTF-8"
#endif

Charset Utf8Charset();
Charset Cp1251Charset();
// The set the system's messages come in: the ANSI code page on Windows; elsewhere that of the C
// library's locale (LC_CTYPE), in which strerror gives its text.
Charset SystemCharset();
bool IsUtf8(const Charset& charset);

// `text` from `from` into `to`. A byte without a character in `from`, or a character `to` lacks,
// becomes `replacement` (once for all of a character's bytes); zero bytes are kept. Where the
// system cannot convert between the two at all, the text stays as it is.
std::string Convert(const std::string& text, const Charset& from, const Charset& to,
                    const std::string& replacement);

// Whether the single byte (0x80 and above) is a character of its own in `charset`, one that is no
// control: a byte of a name that is not UTF-8 may then stand in the output as it is.
bool IsOwnCharacter(unsigned char byte, const Charset& charset);

// A message of the system's as UTF-8; a byte that is none of its set's becomes U+FFFD.
std::string SystemToUtf8(const std::string& text);
// Windows-1251 bytes (the register's texts) as UTF-8; 0x98, which is no character, becomes U+FFFD.
std::string Cp1251ToUtf8(const std::string& text);

}  // namespace text
