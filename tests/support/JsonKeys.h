// The keys of velbo7t-check's --json object in the order it prints them, for each outcome. Plain
// C++: the Windows test programs use it too.
#pragma once

#include <string>
#include <vector>

using JsonKeys = std::vector<std::string>;

// Then "version_error" when the version is an assumption.
extern const JsonKeys kIdentifiedKeys;
extern const JsonKeys kLinkFailedKeys;
// Then "port_hex" when the port's name is not UTF-8.
extern const JsonKeys kOpenFailedKeys;
// Each element of "attempts".
extern const JsonKeys kAttemptKeys;

// `keys` with `more` after them.
JsonKeys Then(JsonKeys keys, const std::string& more);
