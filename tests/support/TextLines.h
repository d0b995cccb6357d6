// Splitting what a program printed into lines. Plain C++: the Windows test programs build it too.
#pragma once

#include <string>
#include <vector>

// The lines of a text, without their line feeds; a last line without one counts too.
std::vector<std::string> Lines(const std::string& text);
