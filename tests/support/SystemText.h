// The text the port gives for a system error on Linux: the system's own words, ending in CR LF as
// the Windows texts do.
#pragma once

#include <cstring>
#include <string>

inline std::string SystemText(int err) { return std::string(std::strerror(err)) + "\r\n"; }
