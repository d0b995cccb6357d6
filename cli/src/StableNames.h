// The names udev keeps for a serial port across re-plugs and reboots: the links under
// /dev/serial/by-id (the adapter's maker, product and serial number) and /dev/serial/by-path (the
// USB port it is plugged into). Read from the links that exist; none is ever made up.
#pragma once

#include <string>
#include <vector>

#include "PortList.h"
#include "check/PortToCheck.h"

// Fills byId and byPath from the links under DeviceRoot()'s serial/by-id and serial/by-path that
// lead to each port's device node. Nothing is opened; nothing is found on Windows.
void AddStableNames(std::vector<PortInfo>& ports);

// Whether `name` is one of those links' names (…/serial/by-id/X, …/serial/by-path/X).
bool IsStableName(const std::string& name);

// A port given by a stable name keeps it to open and to show, and its device becomes the device
// node the link leads to (/dev/ttyUSB0), so that a row can show both. Any other port as it is.
PortToCheck WithLinkedDevice(PortToCheck port);

// A row's port: the name given, and after it the device in parentheses when the name is a stable
// one leading to another ("/dev/serial/by-id/usb-FTDI_…-if00-port0 (/dev/ttyUSB0)").
std::string PortAndDevice(const std::string& port, const std::string& device);
