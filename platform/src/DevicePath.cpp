#include "platform/DevicePath.h"

#include <cctype>

namespace win32posix {

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= s.size()) return false;
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DevicePath(const std::string& name) {
  std::string rest = name;
  if (rest.compare(0, 4, "\\\\.\\") == 0) rest.erase(0, 4);
  if (!StartsWithNoCase(rest, "COM")) return name;
  const std::string digits = rest.substr(3);
  // Nine digits keep the number far inside an unsigned long; longer is no port number.
  if (digits.empty() || digits.size() > 9) return name;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return name;
  if (digits == "0") return std::nullopt;
  if (digits[0] == '0') return name;
  return "/dev/ttyS" + std::to_string(std::stoul(digits) - 1);
}

}  // namespace win32posix
