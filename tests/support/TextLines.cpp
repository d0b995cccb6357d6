/*
 * Cuts at each line feed, so "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
 */
#include "TextLines.h"

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}
