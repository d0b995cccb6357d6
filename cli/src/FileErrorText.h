// The system's words for a failed file operation, one line for a message after a path: the
// Windows text of GetLastError's code, or the C library's for an errno.
#pragma once

#include <string>

#ifdef _WIN32
std::string FileErrorText(unsigned long code);
#else
std::string FileErrorText(int err);
#endif
