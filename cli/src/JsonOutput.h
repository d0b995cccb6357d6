// The --json form of an outcome: one object on one line, for scripts.
#pragma once

#include <string>

#include "check/LinkCheck.h"

// A JSON string literal, quotes included, of UTF-8 text; control characters as \u00XX.
std::string JsonString(const std::string& utf8);

// {"outcome":…,"port":…,"message":…} and, when identified, the number, version and line speed.
// No line feed at the end.
std::string OutcomeJson(const LinkCheckOutcome& outcome);
