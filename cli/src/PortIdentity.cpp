#include "PortIdentity.h"

#include <cctype>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "DeviceServerPort.h"

namespace {

// The device behind a path: a device file by its number, any other file by its inode, a path that
// leads nowhere by the path itself. stat() follows links and never opens the device.
std::string DeviceKey(const std::string& path) {
#ifdef _WIN32
  // Windows' device namespace: "\\.\COM3" and "com3" are one port.
  std::string name = path.compare(0, 4, "\\\\.\\") == 0 ? path.substr(4) : path;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "name:" + name;
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "name:" + path;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return (S_ISCHR(st.st_mode) ? "char:" : "block:") + std::to_string(st.st_rdev);
  return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
}

}  // namespace

std::string PortKey(const PortToCheck& port) {
  // A number that names no port opens nothing: only the same number is the same port.
  if (!port.open) return "number:" + port.name;
  // Nothing of this system's: the server's port as its device says it.
  if (IsDeviceServerPort(port.device)) return "server:" + port.device;
  return DeviceKey(port.device);
}
