// Small sysfs trees made at test time, laid out as the kernel lays them out, for what the
// committed fixture trees cannot hold: names no host has, hostile entries, FIFOs.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A tty `name` on a device of the bus `subsystem` (a ttyS2 on a PNP device, a ttyACM1 on a USB
// one…) with its class/tty entry; gives the device's directory, where its attributes go.
std::filesystem::path AddTty(const std::string& root, const std::string& name,
                             const std::string& subsystem);

// A USB serial adapter at `location` ("1-3.2") with one ttyUSB per interface, in order
// (interfaces "1-3.2:1.0", "1-3.2:1.1", …), laid out as the kernel lays it out; gives the USB
// device's directory.
std::filesystem::path AddUsbSerialAdapter(const std::string& root, const std::string& location,
                                          const std::vector<std::string>& ttys);

// The kernel's active consoles, as class/tty/console/active lists them ("tty0 ttyUSB98").
void SetConsoles(const std::string& root, const std::string& names);

// Two USB ports no host has, /dev/ttyUSB97 and /dev/ttyUSB98, the second the kernel's console:
// whatever a scan of every port did, nothing real could be opened.
void AddAbsentPortAndConsole(const std::string& root);

// A copy of a committed fixture tree (links copied as links) in `root`.
void CopyFixture(const std::string& fixture, const std::string& root);

// What --list --json gives for either committed fixture tree, one object a port in its order.
std::vector<nlohmann::json> FixturePortList();
