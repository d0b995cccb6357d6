// A strict reader for the one kind of JSON the program prints: a single object whose values are
// strings or integers. Anything else, a raw control character in a string included, is refused.
#pragma once

#include <map>
#include <optional>
#include <string>

struct JsonValue {
  bool isString = false;
  std::string text;     // a string, decoded to UTF-8 (\u0000 becomes a zero byte)
  long long number = 0;
};

using JsonObject = std::map<std::string, JsonValue>;

// nullopt when `text` is not exactly one such object (surrounding blanks allowed).
std::optional<JsonObject> ParseFlatJsonObject(const std::string& text);
