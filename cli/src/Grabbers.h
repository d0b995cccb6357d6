// The programs known to take serial ports that are not theirs: a modem manager probing every new
// port, a braille-display service claiming common USB serial chips, a GPS daemon, a login prompt
// on a console port. Recognised by the holder's command name, or for a port that is gone by a USB
// serial chip whose interface a program claimed for itself; each with what to do about it.
#pragma once

#include <optional>
#include <string>

#include "OpenHints.h"

// The port a grabber took, as far as it is known.
struct GrabbedPort {
  std::string device;  // /dev/ttyUSB0
  std::string vid;     // the adapter's USB ids, four hex digits; "" when not known
  std::string pid;
};

// What to do about the program named `command` (its command name, /proc/PID/comm) holding the
// port, in one sentence; none when it is no well-known grabber.
std::optional<std::string> GrabberHint(const std::string& command, const GrabbedPort& port);

// A busy port's hint about its holders: the first well-known grabber among them, its adapter's
// USB ids looked up in the port list; none when no holder is one.
std::optional<std::string> BusyGrabberHint(const std::string& device, const PortHolding& holding);

// A port not there: a USB serial chip whose interface a program has claimed (the kernel shows it
// bound to usbfs), with that program's hint when it is a known one and can be seen; none when the
// system shows no such chip.
std::optional<std::string> VanishedPortHint(const std::string& device);
