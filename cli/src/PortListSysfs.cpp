// Linux: the serial ports from sysfs. Every tty has an entry in class/tty; those with hardware
// behind them have a `device` link, and the hardware's own attributes are found by walking up the
// device tree from there as the kernel lays it out.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

#include "PortList.h"
#include "platform/PortHolders.h"

namespace fs = std::filesystem;

namespace {

// The last part of what a link points to ("ftdi_sio" for …/drivers/ftdi_sio); "" without one.
std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

std::string Subsystem(const fs::path& device) { return LinkName(device / "subsystem"); }

// An attribute's first line, without the line feed the kernel puts after it.
std::string Attribute(const fs::path& device, const char* name) {
  std::ifstream file(device / name);
  std::string line;
  std::getline(file, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The USB device (the one with idVendor) that an adapter's tty hangs under, or an empty path.
// A ttyUSB's `device` is the usb-serial port, under the interface, under the USB device: two
// levels up. A ttyACM's is the interface itself: one level up.
fs::path UsbDeviceOf(const fs::path& hardware, const std::string& subsystem) {
  fs::path candidate;
  if (subsystem == "usb-serial") {
    candidate = hardware.parent_path().parent_path();
  } else if (subsystem == "usb") {
    candidate = fs::exists(hardware / "idVendor") ? hardware : hardware.parent_path();
  }
  std::error_code ec;
  if (candidate.empty() || !fs::exists(candidate / "idVendor", ec)) return {};
  return candidate;
}

// The device that carries a tty's hardware, or an empty path when it has none.
fs::path HardwareOf(const fs::path& ttyEntry) {
  std::error_code ec;
  fs::path device = fs::canonical(ttyEntry / "device", ec);
  if (ec) return {};  // virtual consoles, pseudo-terminals: no device link
  // Since Linux 6.5 a serial core port is a `serial-base` port device under a `serial-base`
  // controller; the hardware is the first device above both.
  while (Subsystem(device) == "serial-base" && device.has_parent_path() &&
         device != device.root_path())
    device = device.parent_path();
  return device;
}

// ttyS10 after ttyS9: the name's letters, then its number.
std::tuple<std::string, long, std::string> SortKey(const std::string& port) {
  std::size_t digits = port.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(port[digits - 1]))) --digits;
  const std::string number = port.substr(digits);
  return {port.substr(0, digits), number.empty() || number.size() > 9 ? -1 : std::stol(number),
          port};
}

}  // namespace

std::vector<PortInfo> ListPorts() {
  const char* root = std::getenv("VELBO7T_SYSFS");
  const fs::path ttys =
      fs::path(root != nullptr && *root != '\0' ? root : "/sys") / "class" / "tty";

  std::vector<PortInfo> ports;
  std::error_code ec;
  for (fs::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const fs::path hardware = HardwareOf(it->path());
    if (hardware.empty()) continue;
    const std::string subsystem = Subsystem(hardware);
    // The legacy 8250 ports the kernel always registers sit on the `platform` bus with no
    // hardware behind them.
    if (name.compare(0, 4, "ttyS") == 0 && subsystem == "platform") continue;

    PortInfo info;
    info.port = "/dev/" + name;
    info.driver = LinkName(hardware / "driver");
    const fs::path usb = UsbDeviceOf(hardware, subsystem);
    if (!usb.empty()) {
      info.vid = Attribute(usb, "idVendor");
      info.pid = Attribute(usb, "idProduct");
      info.manufacturer = Attribute(usb, "manufacturer");
      info.product = Attribute(usb, "product");
      info.serial = Attribute(usb, "serial");
    }
    ports.push_back(std::move(info));
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return SortKey(a.port) < SortKey(b.port); });
  return ports;
}

void MarkBusyPorts(std::vector<PortInfo>& ports) {
  const char* devices = std::getenv("VELBO7T_DEV");
  const char* sysfs = std::getenv("VELBO7T_SYSFS");
  std::string root = "/dev";
  if (devices != nullptr && *devices != '\0') {
    root = devices;
  } else if (sysfs != nullptr && *sysfs != '\0') {
    return;
  }
  for (PortInfo& info : ports) {
    const std::string name = fs::path(info.port).filename().string();
    const std::vector<win32posix::PortHolder> holders = win32posix::PortHolders(root + "/" + name);
    if (!holders.empty()) info.busy = PortUser{holders.front().pid, holders.front().name};
  }
}
