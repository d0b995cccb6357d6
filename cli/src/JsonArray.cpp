/*
 * Objects are spliced in as text, unparsed, so each must already be valid JSON.
 */
#include "JsonArray.h"

std::vector<std::string> JsonLines(std::vector<std::string> objects, bool asArray) {
  if (!asArray) return objects;
  std::string line = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) line += ',';
    line += objects[i];
  }
  line += ']';
  return {line};
}
