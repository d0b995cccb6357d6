// What a PORT that is no terminal is instead (a regular file, a FIFO, a device that is no
// terminal), in a few words of the user's language, for the diagnosis that says so.
#pragma once

#include <string>

// "a regular file", "a FIFO", …, as the file `device` (links followed) is now; a sentence that it
// takes no terminal settings where the system says nothing more.
std::string PortKindWords(const std::string& device);
