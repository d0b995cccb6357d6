#include "PortArgument.h"

#include <cctype>
#include <memory>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "StableNames.h"
#include "check/LinkCheck.h"
#include "net/RemoteLine.h"
#include "net/Rfc2217Url.h"
#include "net/TcpConnection.h"
#include "platform/ComName.h"
#include "serial/MiniCom.h"
#include "text/DecimalInt.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Windows reads a bare "COM12" as a file in the current directory: only COM1 to COM9 are device
// names there. "\\.\COM12" reaches every port. Elsewhere a name is opened as it stands.
std::string DeviceNameOf(const std::string& name) {
#ifdef _WIN32
  if (!comname::InDeviceNamespace(name) && comname::Digits(name))
    return comname::kDeviceNamespace + name;
#endif
  return name;
}

// A device server's port from its reading, or the refusal of a URL that names none.
PortToCheck ServerPort(const std::string& url, const rfc2217::UrlReading& reading) {
  PortToCheck port;
  port.name = url;
  port.device = url;
  if (!reading.endpoint) {
    port.refusal = reading.error;
    port.refusalTrace = English(reading.error);
    return port;
  }
  const rfc2217::Endpoint server = *reading.endpoint;
  port.device = "rfc2217://" + Lower(rfc2217::HostPort(server.host, server.port));
  port.open = [server](CMiniCom& com, LinkCheckTrace* trace) {
    rfc2217::RemotePortOptions options;
    if (trace) options.trace = [trace](const std::string& line) { trace->OnNote(line); };
    com.OpenLine(std::make_unique<rfc2217::RemoteLine>(server, options));
  };
  return port;
}

// The device behind a path: a device file by its number, any other file by its inode, a path that
// leads nowhere by the path itself. stat() follows links and never opens the device.
std::string DeviceKey(const std::string& path) {
#ifdef _WIN32
  // Windows' device namespace: "\\.\COM3" and "com3" are one port.
  std::string name = comname::WithoutDeviceNamespace(path);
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

PortArgument ReadPortArgument(const std::string& arg) {
  PortArgument argument;
  argument.given = arg;
  if (rfc2217::IsRfc2217Url(arg)) {
    const rfc2217::UrlReading reading = rfc2217::ParseRfc2217Url(arg);
    argument.deviceServer = true;
    argument.port = ServerPort(arg, reading);
    argument.error = reading.error;
    return argument;
  }
  const std::optional<text::DecimalInt> number = text::ParseDecimalInt(arg);
  if (!number) {
    argument.port = WithLinkedDevice(NamedPort(DeviceNameOf(arg)));
  } else if (number->outOfRange) {
    // On purpose unlike the dialog's field: no blanks (a name may hold them), and a number beyond
    // int is still a number, one that names no port, not a device name.
    argument.port = OversizedNumberPort(arg, number->value);
  } else {
    argument.port = NumberedPort(number->value);
  }
  return argument;
}

PortToCheck DeviceServerPort(const std::string& url) {
  return ServerPort(url, rfc2217::ParseRfc2217Url(url));
}

std::string PortKey(const PortArgument& argument) {
  const PortToCheck& port = argument.port;
  // A number that names no port opens nothing: only the same number is the same port.
  if (!port.open) return "number:" + port.name;
  // Nothing of this system's: the server's port as its device says it.
  if (argument.deviceServer) return "server:" + port.device;
  return DeviceKey(port.device);
}
