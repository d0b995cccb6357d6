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
  // Where the adapter is plugged in: on Linux the USB bus and port chain ("1-2.3"), on Windows
  // what SetupAPI gives as its location information.
  std::string location;
  std::vector<std::string> locationPaths;  // Windows: SetupAPI's location paths, where given
  // The USB interface of a port on an adapter with more than one ("0", "1"); "" otherwise.
  std::string usbInterface;
  // The names udev keeps for the port across re-plugs, as the links under /dev/serial say.
  std::vector<std::string> byId;    // /dev/serial/by-id/...
  std::vector<std::string> byPath;  // /dev/serial/by-path/...
  bool console = false;  // the kernel's active console: a scan of every port leaves it alone
  // Held by another process (the first one found): MarkBusyPorts.
  std::optional<win32posix::PortHolder> busy;
  std::string busyLock;  // else kept by this lock file, which names no process: MarkBusyPorts
};

// The ports present, ordered by name (ttyS2 before ttyS10). On Linux read from the sysfs under
// $VELBO7T_SYSFS (default /sys), the consoles from its class/tty/console/active; no port is opened.
std::vector<PortInfo> ListPorts();

// Fills `busy` for the ports another process holds open or names in a living lock file, and
// `busyLock` for those whose lock file names no process at all, found
// without opening them. On Linux the device nodes are looked up under $VELBO7T_DEV (default /dev;
// none when only VELBO7T_SYSFS is set, whose tree has no devices of its own); on Windows nothing
// is found.
void MarkBusyPorts(std::vector<PortInfo>& ports);

// A USB interface a program has claimed for itself through usbfs (the kernel shows it bound to
// the driver "usbfs"): a serial chip's interface so claimed has no serial port any more.
struct ClaimedUsbInterface {
  std::string vid;  // its USB device's ids
  std::string pid;
  std::string location;  // "1-2.3"
  std::string node;      // the USB device's node below the device root: "bus/usb/001/004"
};

// The claimed interfaces the sysfs under $VELBO7T_SYSFS shows; none on Windows.
std::vector<ClaimedUsbInterface> UsbInterfacesClaimedByPrograms();

// Where the ports' device nodes are looked up: $VELBO7T_DEV, else /dev, else none when only
// VELBO7T_SYSFS is set (a fixture tree has no devices of its own). Always none on Windows.
std::optional<std::string> DeviceRoot();
