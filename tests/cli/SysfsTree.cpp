#include "SysfsTree.h"

#include <fstream>

namespace fs = std::filesystem;

fs::path AddTty(const std::string& root, const std::string& name, const std::string& subsystem) {
  const fs::path device = fs::path(root) / "devices" / ("dev-" + name);
  fs::create_directories(device / "tty" / name);
  fs::create_directories(fs::path(root) / "bus" / subsystem);
  fs::create_directory_symlink("../../bus/" + subsystem, device / "subsystem");
  fs::create_directory_symlink("../../../dev-" + name, device / "tty" / name / "device");
  fs::create_directories(fs::path(root) / "class" / "tty");
  fs::create_directory_symlink("../../devices/dev-" + name + "/tty/" + name,
                               fs::path(root) / "class" / "tty" / name);
  return device;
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
  fs::copy(fixture, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<nlohmann::json> FixturePortList() {
  return {{{"port", "/dev/ttyACM0"},
           {"driver", "cdc_acm"},
           {"vid", "2341"},
           {"pid", "0043"},
           {"manufacturer", "Arduino (www.arduino.cc)"},
           {"product", "Arduino Uno"},
           {"serial", "75830303934351E0A1B2"}},
          {{"port", "/dev/ttyS0"}, {"driver", "serial"}, {"console", true}},
          {{"port", "/dev/ttyUSB0"},
           {"driver", "ftdi_sio"},
           {"vid", "0403"},
           {"pid", "6001"},
           {"manufacturer", "FTDI"},
           {"product", "FT232R USB UART"},
           {"serial", "A50285BI"}}};
}

void AddAbsentPortAndConsole(const std::string& root) {
  AddTty(root, "ttyUSB97", "usb");
  AddTty(root, "ttyUSB98", "usb");
  SetConsoles(root, "tty0 ttyUSB98");
}
