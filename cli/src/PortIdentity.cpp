#include "PortIdentity.h"

#include <cctype>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "Args.h"
#include "RemoteCheck.h"
#include "serial/MiniCom.h"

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

PortIdentity IdentifyPort(const std::string& arg) {
  PortIdentity id;
  if (IsRemotePort(arg)) {
    // Nothing of this system's: the device server's port as given, the same one in any case.
    id.port = arg;
    id.device = arg;
    id.key = RemotePortKey(arg);
    if (id.key.empty()) id.key = "name:" + arg;
    return id;
  }
  const PortArg port = ClassifyPort(arg);
  if (!port.isNumber) {
    id.port = port.deviceName;
  } else if (port.number >= 0 && port.number <= 255) {
    id.port = CMiniCom::DeviceName(static_cast<std::uint8_t>(port.number));
  } else {
    // A number that names no port opens nothing: only the same number is the same port.
    id.port = "COM" + (port.outOfRange ? arg : std::to_string(port.number));
    id.device = id.port;
    id.key = "number:" + id.port;
    return id;
  }
  id.device = CMiniCom::PathOf(id.port);
  id.key = DeviceKey(id.device);
  return id;
}
