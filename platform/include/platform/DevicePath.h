// Which file a Windows device name stands for on this system.
#pragma once

#include <optional>
#include <string>

namespace win32posix {

// "COMn" and "\\.\COMn" (any letter case, n in decimal without leading zeros) are /dev/ttyS(n-1);
// COM0 names no device at all (nullopt). Every other name is a path and stays as it is.
std::optional<std::string> DevicePath(const std::string& name);

}  // namespace win32posix
