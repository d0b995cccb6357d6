#include "platform/DevicePath.h"

#include "platform/ComName.h"

namespace win32posix {

std::optional<std::string> DevicePath(const std::string& name) {
  const std::optional<std::string> digits = comname::Digits(name);
  // Nine digits keep the number far inside an unsigned long; longer is no port number.
  if (!digits || digits->size() > 9) return name;
  if (*digits == "0") return std::nullopt;
  if ((*digits)[0] == '0') return name;
  return "/dev/ttyS" + std::to_string(std::stoul(*digits) - 1);
}

}  // namespace win32posix
