// UTF-8 to UTF-16 through iconv, independent of how the resource compiler converts its script.
#pragma once

#include <ostream>
#include <string>

#include "ByteReader.h"

namespace restest {

std::u16string utf16FromUtf8(const std::string& utf8);

// For failure messages: the text with non-ASCII units as \uXXXX.
std::string printable(const std::u16string& text);
std::string printable(const SzOrOrd& id);

// How GoogleTest shows an identifier in a failed comparison.
void PrintTo(const SzOrOrd& id, std::ostream* os);

}  // namespace restest
