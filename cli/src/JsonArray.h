// --json=array: the objects --list and --scan print one a line, as one JSON array on one line,
// the shape a monitoring system's discovery takes (an empty one for none).
#pragma once

#include <string>
#include <vector>

// `objects` (each one JSON object as JsonText writes it) as they are, or joined into one line
// "[{…},{…}]" when `asArray`.
std::vector<std::string> JsonLines(std::vector<std::string> objects, bool asArray);
