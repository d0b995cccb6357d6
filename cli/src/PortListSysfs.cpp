// Linux: the serial ports from sysfs. Every tty has an entry in class/tty; those with hardware
// behind them have a `device` link, and the hardware's own attributes are found by walking up the
// device tree from there as the kernel lays it out.
//
// The tree is read as found, and what is found may be odd (a link loop, a FIFO, a device node, an
// endless file): such an entry costs its own field or entry, never the list. No call here throws
// for the filesystem, no attribute is opened unless it is a regular file, none is read past 4 KiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>
#include <tuple>

#include "PortList.h"
#include "platform/PortHolders.h"

namespace fs = std::filesystem;

namespace {

// The kernel's attributes are a page at most; anything longer is no attribute.
constexpr std::size_t kMaxAttribute = 4096;

fs::path SysfsRoot() {
  const char* root = std::getenv("VELBO7T_SYSFS");
  return fs::path(root != nullptr && *root != '\0' ? root : "/sys");
}

// The last part of what a link points to ("ftdi_sio" for …/drivers/ftdi_sio); "" without one.
std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

std::string Subsystem(const fs::path& device) { return LinkName(device / "subsystem"); }

// The whole of a small regular file, or "" for anything else: a FIFO or a device is never opened
// (opening one may block or act), a link in the last place is not followed, and a file that turns
// into something else between the look and the open is refused.
std::string SmallFile(const fs::path& path) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat opened {};
  std::string text;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == seen.st_ino &&
      opened.st_dev == seen.st_dev) {
    char buffer[kMaxAttribute + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0) got = sizeof buffer;  // a read error: no value
        break;
      }
    }
    if (got <= kMaxAttribute) text.assign(buffer, got);
  }
  ::close(fd);
  return text;
}

// An attribute's first line, without the line feed the kernel puts after it.
std::string Attribute(const fs::path& device, const char* name) {
  std::string line = SmallFile(device / name);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The USB device (the one with idVendor) that an adapter's tty hangs under, or an empty path.
// A ttyUSB's `device` is the usb-serial port, under the interface, under the USB device: two
// levels up. A ttyACM's is the interface itself: one level up.
fs::path UsbDeviceOf(const fs::path& hardware, const std::string& subsystem) {
  fs::path candidate;
  if (subsystem == "usb-serial") {
    candidate = hardware.parent_path().parent_path();
  } else if (subsystem == "usb") {
    candidate = Exists(hardware / "idVendor") ? hardware : hardware.parent_path();
  }
  if (candidate.empty() || !Exists(candidate / "idVendor")) return {};
  return candidate;
}

// A USB device's kernel name is its place: the bus, then the port on each hub down to it
// ("1-2.3"). Any other name (a tree not laid out by the kernel) says nothing of a place.
std::string LocationOf(const fs::path& usb) {
  const std::string name = usb.filename().string();
  const std::size_t dash = name.find('-');
  const bool place = dash != std::string::npos && dash > 0 && dash + 1 < name.size() &&
                     name.find_first_not_of("0123456789") == dash &&
                     name.find_first_not_of("0123456789.", dash + 1) == std::string::npos;
  return place ? name : std::string();
}

// The interface number in an interface's kernel name ("1-2.3:1.0": configuration 1,
// interface 0), "" when the name is not one.
std::string InterfaceOf(const fs::path& iface) {
  const std::string name = iface.filename().string();
  const std::size_t colon = name.find(':');
  const std::size_t dot = name.rfind('.');
  if (colon == std::string::npos || dot == std::string::npos || dot < colon ||
      dot + 1 == name.size() || name.size() - dot > 4 ||
      name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
    return {};
  return name.substr(dot + 1);
}

// Only an adapter with more than one port needs its interface told: the ports that share a USB
// device (`usbOf`, parallel to `ports`) keep theirs, the others lose it.
void KeepInterfacesOfSharedDevices(std::vector<PortInfo>& ports,
                                   const std::vector<fs::path>& usbOf) {
  std::map<fs::path, std::size_t> portsOn;
  for (const fs::path& usb : usbOf)
    if (!usb.empty()) ++portsOn[usb];
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (usbOf[i].empty() || portsOn[usbOf[i]] < 2) ports[i].usbInterface.clear();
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

// The names of the kernel's active consoles ("tty0", "ttyS0"), as the console's `active` says.
std::vector<std::string> ActiveConsoles(const fs::path& ttys) {
  std::vector<std::string> names;
  std::istringstream words(Attribute(ttys / "console", "active"));
  for (std::string name; words >> name;) names.push_back(name);
  return names;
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
  const fs::path ttys = SysfsRoot() / "class" / "tty";
  const std::vector<std::string> consoles = ActiveConsoles(ttys);

  std::vector<PortInfo> ports;
  std::vector<fs::path> usbOf;  // each port's USB device, or none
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
      info.location = LocationOf(usb);
      // A ttyUSB's device is its usb-serial port under the interface; a ttyACM's is the
      // interface.
      info.usbInterface =
          InterfaceOf(subsystem == "usb-serial" ? hardware.parent_path() : hardware);
    }
    usbOf.push_back(usb);
    info.console = std::find(consoles.begin(), consoles.end(), name) != consoles.end();
    ports.push_back(std::move(info));
  }
  KeepInterfacesOfSharedDevices(ports, usbOf);
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return SortKey(a.port) < SortKey(b.port); });
  return ports;
}

std::vector<ClaimedUsbInterface> UsbInterfacesClaimedByPrograms() {
  std::vector<ClaimedUsbInterface> claimed;
  std::error_code ec;
  const fs::path devices = SysfsRoot() / "bus" / "usb" / "devices";
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find(':') == std::string::npos) continue;  // no interface
    if (LinkName(it->path() / "driver") != "usbfs") continue;
    std::error_code real;
    const fs::path usb = fs::canonical(it->path(), real).parent_path();
    if (real || !Exists(usb / "idVendor")) continue;
    ClaimedUsbInterface found;
    found.vid = Attribute(usb, "idVendor");
    found.pid = Attribute(usb, "idProduct");
    found.location = LocationOf(usb);
    const std::string bus = Attribute(usb, "busnum");
    const std::string dev = Attribute(usb, "devnum");
    const auto three = [](const std::string& n) {
      return std::string(3 - std::min<std::size_t>(3, n.size()), '0') + n;
    };
    if (!bus.empty() && !dev.empty() && bus.size() <= 3 && dev.size() <= 3 &&
        (bus + dev).find_first_not_of("0123456789") == std::string::npos)
      found.node = "bus/usb/" + three(bus) + "/" + three(dev);
    claimed.push_back(std::move(found));
  }
  return claimed;
}

std::optional<std::string> DeviceRoot() {
  const char* devices = std::getenv("VELBO7T_DEV");
  const char* sysfs = std::getenv("VELBO7T_SYSFS");
  if (devices != nullptr && *devices != '\0') return std::string(devices);
  if (sysfs != nullptr && *sysfs != '\0') return std::nullopt;
  return std::string("/dev");
}

void MarkBusyPorts(std::vector<PortInfo>& ports) {
  const std::optional<std::string> root = DeviceRoot();
  if (!root) return;
  for (PortInfo& info : ports) {
    const std::string name = fs::path(info.port).filename().string();
    const win32posix::PortHolding holding = win32posix::FindPortHolding(*root + "/" + name);
    const std::vector<win32posix::PortHolder> holders = holding.Everyone();
    if (!holders.empty()) {
      info.busy = holders.front();
    } else {
      info.busyLock = holding.lockFile;
    }
  }
}
