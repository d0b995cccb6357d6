#pragma once

#include <string>

// UTF-8 → Windows-1251 by the system's iconv: the reference the program's own bytes are held to.
std::string Cp1251Of(const std::string& utf8);
std::string Utf8Of(const std::string& cp1251);
// UTF-8 → `charset` ("KOI8-R"), the same way; a character the set lacks is an error.
std::string InCharset(const std::string& utf8, const char* charset);
// The same, with `?` for each character the set lacks, as the program's output shows it.
std::string ShownInCharset(const std::string& utf8, const char* charset);
