// Text that came from outside (a port name, the register's bytes, a system's message) on its way
// to a terminal: control characters would be acted on (an escape sequence can retitle the window,
// move the cursor or hide what follows), so they are shown as \xHH and never sent raw.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Every C0 control character and DEL as \xHH. For UTF-8 output, also every byte that is not part
// of a well-formed UTF-8 character and the C1 controls (U+0080 to U+009F), byte by byte. Line
// feeds are escaped too: call it on the parts of a text, not on its line structure.
std::string Printable(const std::string& text, bool utf8);

// Printable for UTF-8 output, but a byte that is not part of a UTF-8 character and that
// `standsAlone` takes is kept as it is (the output shows it as a character of its own).
std::string PrintableUtf8(const std::string& text,
                          const std::function<bool(unsigned char)>& standsAlone);

// The length of the well-formed UTF-8 character at `i` (1 for ASCII; shortest form, no
// surrogates, at most U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i);
