/*
 * Builds sysfs-like trees under a given root: devices in devices/, buses in bus/, and for each tty
 * a class/tty entry that links to its place under its device. The links made here are relative, so
 * a tree resolves inside its own root wherever that lies. Directories may exist already, so
 * several ttys can share a root and a bus, but adding the same tty twice throws at its symlink.
 */
#include "SysfsTree.h"

#include <fstream>

namespace fs = std::filesystem;

fs::path AddTty(const std::string& root, const std::string& name, const std::string& subsystem) {
  const fs::path device = fs::path(root) / "devices" / ("dev-" + name);
  fs::create_directories(device / "tty" / name);
  fs::create_directories(fs::path(root) / "bus" / subsystem);
  fs::create_directory_symlink("../../bus/" + subsystem, device / "subsystem");
  // Counted from the directory holding the link: three steps up from devices/dev-ttyS2/tty/ttyS2
  // is devices, so this leads back to dev-ttyS2.
  fs::create_directory_symlink("../../../dev-" + name, device / "tty" / name / "device");
  fs::create_directories(fs::path(root) / "class" / "tty");
  fs::create_directory_symlink("../../devices/dev-" + name + "/tty/" + name,
                               fs::path(root) / "class" / "tty" / name);
  return device;
}

fs::path AddUsbSerialAdapter(const std::string& root, const std::string& location,
                             const std::vector<std::string>& ttys) {
  const fs::path bus = fs::path(root) / "bus";
  const fs::path usb = fs::path(root) / "devices" / "usb9" / location;
  fs::create_directories(usb);
  fs::create_directories(bus / "usb");
  fs::create_directories(bus / "usb-serial");
  fs::create_directories(fs::path(root) / "class" / "tty");
  // The target is worked out from the link's own directory, which must exist by then: bus/usb seen
  // from devices/usb9/1-3.2 is ../../../bus/usb.
  const auto link = [](const fs::path& target, const fs::path& at) {
    fs::create_directory_symlink(fs::relative(target, at.parent_path()), at);
  };
  link(bus / "usb", usb / "subsystem");
  std::ofstream(usb / "idVendor") << "0403\n";
  std::ofstream(usb / "idProduct") << "6010\n";
  for (std::size_t i = 0; i < ttys.size(); ++i) {
    const fs::path iface = usb / (location + ":1." + std::to_string(i));
    const fs::path port = iface / ttys[i];
    fs::create_directories(port / "tty" / ttys[i]);
    link(bus / "usb", iface / "subsystem");
    link(bus / "usb-serial", port / "subsystem");
    // Leads to the port's directory; idVendor and idProduct lie two levels above it.
    fs::create_directory_symlink("../../../" + ttys[i], port / "tty" / ttys[i] / "device");
    link(port / "tty" / ttys[i], fs::path(root) / "class" / "tty" / ttys[i]);
  }
  return usb;
}

void SetConsoles(const std::string& root, const std::string& names) {
  const fs::path console = fs::path(root) / "devices" / "virtual" / "tty" / "console";
  fs::create_directories(console);
  std::ofstream(console / "active") << names << "\n";
  fs::create_directories(fs::path(root) / "class" / "tty");
  fs::create_directory_symlink("../../devices/virtual/tty/console",
                               fs::path(root) / "class" / "tty" / "console");
}

void CopyFixture(const std::string& fixture, const std::string& root) {
  // Without copy_symlinks the links would be followed, and one leading back to an ancestor, as a
  // tty's device link does, would be copied into itself over and over.
  fs::copy(fixture, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<nlohmann::json> FixturePortList() {
  // A braced list made up only of pairs that begin with a string becomes a JSON object, not an
  // array.
  return {{{"port", "/dev/ttyACM0"},
           {"driver", "cdc_acm"},
           {"vid", "2341"},
           {"pid", "0043"},
           {"manufacturer", "Arduino (www.arduino.cc)"},
           {"product", "Arduino Uno"},
           {"serial", "75830303934351E0A1B2"},
           {"location", "1-2"}},
          {{"port", "/dev/ttyS0"}, {"driver", "serial"}, {"console", true}},
          {{"port", "/dev/ttyUSB0"},
           {"driver", "ftdi_sio"},
           {"vid", "0403"},
           {"pid", "6001"},
           {"manufacturer", "FTDI"},
           {"product", "FT232R USB UART"},
           {"serial", "A50285BI"},
           {"location", "1-1"}}};
}

void AddAbsentPortAndConsole(const std::string& root) {
  AddTty(root, "ttyUSB97", "usb");
  AddTty(root, "ttyUSB98", "usb");
  SetConsoles(root, "tty0 ttyUSB98");
}
