// Windows' names for its serial ports, the one place their shape is known: "COMn", and
// "\\.\COMn" in the device namespace, which reaches every number (a bare COM10 and above is a
// file in the current directory). Header only: the Windows builds use it too.
#pragma once

#include <cctype>
#include <optional>
#include <string>

namespace comname {

constexpr char kDeviceNamespace[] = "\\\\.\\";

inline bool InDeviceNamespace(const std::string& name) {
  return name.compare(0, sizeof kDeviceNamespace - 1, kDeviceNamespace) == 0;
}

// The name without its "\\.\" in front, where it has one.
inline std::string WithoutDeviceNamespace(const std::string& name) {
  return InDeviceNamespace(name) ? name.substr(sizeof kDeviceNamespace - 1) : name;
}

// "\\.\COMn": the name that opens port n.
inline std::string DeviceName(unsigned number) {
  return kDeviceNamespace + std::string("COM") + std::to_string(number);
}

// The digits of a port's name ("COM12" and "\\.\com12" give "12"), any letter case; nullopt for
// any other name ("COM", "COM1x").
inline std::optional<std::string> Digits(const std::string& name) {
  const std::string rest = WithoutDeviceNamespace(name);
  if (rest.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(rest[i])) != "COM"[i]) return std::nullopt;
  for (std::size_t i = 3; i < rest.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
  return rest.substr(3);
}

}  // namespace comname
