// Text that came from outside (a port name, the register's bytes, a system's message) on its way
// to a terminal: control characters would be acted on (an escape sequence can retitle the window,
// move the cursor or hide what follows), so they are shown as \xHH and never sent raw.
#pragma once

#include <string>

#include "Encoding.h"

// Every C0 control character and DEL as \xHH. For UTF-8 output, also every byte that is not part
// of a well-formed UTF-8 character and the C1 controls (U+0080 to U+009F), byte by byte. Line
// feeds are escaped too: call it on the parts of a text, not on its line structure.
std::string Printable(const std::string& text, bool utf8);

// Whether the texts printed in `encoding` are UTF-8 here.
bool IsUtf8Output(TextEncoding encoding);

// Printable for a text printed in `encoding`; for Windows-1251 also its one byte without a
// character (0x98).
std::string PrintableIn(const std::string& text, TextEncoding encoding);
