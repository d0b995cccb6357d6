/*
 * Lists the expected keys as ordered vectors, so a comparison with printed keys also checks their
 * order.
 */
#include "JsonKeys.h"

#include <utility>

const JsonKeys kIdentifiedKeys{"outcome",        "port",           "message", "kkm_number",
                               "kkm_number_hex", "table_version",  "version", "baud",
                               "attempts",       "version_assumed"};
const JsonKeys kLinkFailedKeys{"outcome", "port", "message", "attempts", "diagnosis"};
const JsonKeys kOpenFailedKeys{"outcome",      "port",           "message",
                               "system_error", "system_message", "hints"};
const JsonKeys kAttemptKeys{"baud", "error", "system_error"};

// Works on its own copy, so the shared constants stay as they are.
JsonKeys Then(JsonKeys keys, const std::string& more) {
  keys.push_back(more);
  return keys;
}
