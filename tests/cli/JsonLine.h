// Reads what a --json run printed with the library's parser.
#pragma once

#include <nlohmann/json.hpp>

#include "ChildProcess.h"

// The one object a --json run printed: stdout is exactly one line holding one object. A failed
// expectation is recorded and null comes back when it is not so.
nlohmann::json OnlyJsonObject(const ProgramRun& run);
