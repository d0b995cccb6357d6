// Reads what a --json run printed with the library's parser.
#pragma once

#include <nlohmann/json.hpp>

#include "JsonKeys.h"
#include "ProgramRun.h"

// The one object a --json run printed: stdout is exactly one line holding one object. A failed
// expectation is recorded and null comes back when it is not so.
nlohmann::json OnlyJsonObject(const ProgramRun& run);

// The keys of an object in their order: the library's ordered json keeps it, its plain json sorts.
JsonKeys KeysOf(const nlohmann::ordered_json& object);
// The keys of the object a run printed, in the printed order; none when it printed no object.
JsonKeys PrintedKeys(const ProgramRun& run);
