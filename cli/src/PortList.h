// The serial ports this machine has, and what the system knows of each. One implementation a
// system: PortListSysfs.cpp (Linux) and PortListWindows.cpp (the registry and SetupAPI).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/PortHolders.h"

struct PortInfo {
  std::string port;  // the name to open: /dev/ttyUSB0, COM3
  // What the system knows; empty when it does not say.
  std::string driver;
  std::string vid;  // USB vendor and product ids, four hex digits
  std::string pid;
  std::string manufacturer;
  std::string product;
  std::string serial;
  bool console = false;  // the kernel's active console: a scan of every port leaves it alone
  // Held by another process (the first one found): MarkBusyPorts.
  std::optional<win32posix::PortHolder> busy;
};

// The ports present, ordered by name (ttyS2 before ttyS10). On Linux read from the sysfs under
// $VELBO7T_SYSFS (default /sys), the consoles from its class/tty/console/active; no port is opened.
std::vector<PortInfo> ListPorts();

// Fills `busy` for the ports another process holds open or names in a living lock file, found
// without opening them. On Linux the device nodes are looked up under $VELBO7T_DEV (default /dev;
// none when only VELBO7T_SYSFS is set, whose tree has no devices of its own); on Windows nothing
// is found.
void MarkBusyPorts(std::vector<PortInfo>& ports);
