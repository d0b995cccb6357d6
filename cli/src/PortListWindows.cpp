// Windows: the serial ports from the registry's SERIALCOMM map, which has every COM port a driver
// has made, and for each the device SetupAPI knows under the Ports class (its friendly name,
// maker, USB ids and service). Only calls that Windows XP has.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "PortList.h"

namespace {

// Closes a registry key when it goes.
struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct DeviceListCloser {
  void operator()(HDEVINFO list) const { SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceListCloser>;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A string value of a registry key (REG_SZ or REG_EXPAND_SZ as stored), "" when it has none.
std::string StringValue(HKEY key, const char* name) {
  char data[512] = {};
  DWORD type = 0;
  DWORD size = sizeof data - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  return std::string(data);
}

// The COM ports of SERIALCOMM: port name to the kernel device that made it ("\Device\Serial0").
std::vector<std::pair<std::string, std::string>> SerialCommPorts() {
  std::vector<std::pair<std::string, std::string>> ports;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &raw) !=
      ERROR_SUCCESS)
    return ports;
  const Key key(raw);
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    char data[256] = {};
    DWORD nameSize = sizeof name;
    DWORD dataSize = sizeof data - 1;
    DWORD type = 0;
    const LONG rc = RegEnumValueA(key.get(), i, name, &nameSize, nullptr, &type,
                                  reinterpret_cast<LPBYTE>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    ports.emplace_back(data, name);
  }
  return ports;
}

std::string DeviceProperty(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
  char data[1024] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(list, &device, property, &type,
                                         reinterpret_cast<PBYTE>(data), sizeof data - 2, nullptr))
    return {};
  return std::string(data);  // a REG_MULTI_SZ's first string
}

// Every string of a REG_MULTI_SZ property; none when the device does not have it. Windows XP has
// no SPDRP_LOCATION_PATHS: the same call fails there, and the list stays empty.
std::vector<std::string> MultiProperty(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
  char data[2048] = {};
  DWORD type = 0;
  std::vector<std::string> strings;
  if (!SetupDiGetDeviceRegistryPropertyA(list, &device, property, &type,
                                         reinterpret_cast<PBYTE>(data), sizeof data - 2, nullptr) ||
      type != REG_MULTI_SZ)
    return strings;
  for (const char* s = data; *s != '\0' && s < data + sizeof data; s += std::strlen(s) + 1)
    strings.emplace_back(s);
  return strings;
}

// The four hex digits after `tag` ("VID_") in a hardware id, "" when it has none.
std::string IdAfter(const std::string& hardwareId, const char* tag) {
  const std::string upper = Upper(hardwareId);
  const std::size_t at = upper.find(tag);
  if (at == std::string::npos) return {};
  const std::string digits = upper.substr(at + 4, 4);
  if (digits.size() != 4 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    return {};
  std::string lower = digits;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A USB device's serial number is the last part of its instance id
// (USB\VID_0403&PID_6001\A50285BI); an id with '&' in that place was made up by Windows for a
// device without one.
std::string SerialOf(const std::string& instanceId) {
  if (Upper(instanceId).compare(0, 4, "USB\\") != 0) return {};
  const std::size_t slash = instanceId.rfind('\\');
  const std::string last = instanceId.substr(slash + 1);
  return last.find('&') == std::string::npos ? last : std::string();
}

// What SetupAPI knows of the present devices of the Ports class, by upper-case port name.
std::map<std::string, PortInfo> PortsClassDevices() {
  std::map<std::string, PortInfo> found;
  GUID guid{};
  DWORD count = 0;
  if (!SetupDiClassGuidsFromNameA("Ports", &guid, 1, &count) || count == 0) return found;
  const DeviceList list(SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT));
  if (list.get() == INVALID_HANDLE_VALUE) return found;
  for (DWORD i = 0;; ++i) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(list.get(), i, &device)) break;
    const HKEY raw =
        SetupDiOpenDevRegKey(list.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (raw == INVALID_HANDLE_VALUE) continue;
    const Key parameters(raw);
    PortInfo info;
    info.port = StringValue(parameters.get(), "PortName");
    if (info.port.empty()) continue;
    info.driver = DeviceProperty(list.get(), device, SPDRP_SERVICE);
    info.manufacturer = DeviceProperty(list.get(), device, SPDRP_MFG);
    info.product = DeviceProperty(list.get(), device, SPDRP_FRIENDLYNAME);
    if (info.product.empty()) info.product = DeviceProperty(list.get(), device, SPDRP_DEVICEDESC);
    const std::string hardwareId = DeviceProperty(list.get(), device, SPDRP_HARDWAREID);
    // Where it is plugged in ("Port_#0002.Hub_#0003"; a path such as
    // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"), beside the friendly name.
    info.location = DeviceProperty(list.get(), device, SPDRP_LOCATION_INFORMATION);
    info.locationPaths = MultiProperty(list.get(), device, SPDRP_LOCATION_PATHS);
    info.vid = IdAfter(hardwareId, "VID_");
    info.pid = IdAfter(hardwareId, "PID_");
    char instanceId[512] = {};
    if (SetupDiGetDeviceInstanceIdA(list.get(), &device, instanceId, sizeof instanceId, nullptr))
      info.serial = SerialOf(instanceId);
    found[Upper(info.port)] = std::move(info);
  }
  return found;
}

unsigned long ComNumber(const std::string& port) {
  const std::string upper = Upper(port);
  if (upper.compare(0, 3, "COM") != 0) return 0;
  return std::strtoul(upper.c_str() + 3, nullptr, 10);
}

}  // namespace

std::vector<PortInfo> ListPorts() {
  const std::map<std::string, PortInfo> devices = PortsClassDevices();
  std::vector<PortInfo> ports;
  for (const auto& [port, kernelDevice] : SerialCommPorts()) {
    const auto it = devices.find(Upper(port));
    PortInfo info = it != devices.end() ? it->second : PortInfo{};
    info.port = port;
    // Without a device of the Ports class, the kernel device's name ("\Device\Serial0") is all
    // the system says of the driver.
    if (info.driver.empty()) info.driver = kernelDevice;
    ports.push_back(std::move(info));
  }
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    const unsigned long na = ComNumber(a.port);
    const unsigned long nb = ComNumber(b.port);
    return na != nb ? na < nb : a.port < b.port;
  });
  return ports;
}

// Windows tells who holds a port only to the one that opens it.
void MarkBusyPorts(std::vector<PortInfo>& /*ports*/) {}

std::optional<std::string> DeviceRoot() { return std::nullopt; }

std::vector<ClaimedUsbInterface> UsbInterfacesClaimedByPrograms() { return {}; }
