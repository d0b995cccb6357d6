// --wait: the system telling that serial ports came or went, without opening any. Linux: the
// kernel's uevents; Windows: the registry's SERIALCOMM map. Where the system cannot tell (no such
// socket or key, or a port list read from a test's sysfs tree) the ports are listed again at a
// fixed short interval.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "NewPorts.h"

constexpr std::chrono::milliseconds kPortPollInterval{500};

class PortWatch {
 public:
  virtual ~PortWatch() = default;
  // Returns when the system reports a change of its serial ports (what it says of each, where it
  // names them) or at `until` (nothing: until the process is stopped), whichever comes first. The
  // caller lists the ports after every return: a return may also come without a change.
  virtual std::vector<PortChange> Wait(std::optional<WaitClock::time_point> until) = 0;
};

// Made before the ports are listed for the first time, so that no change falls in between.
std::unique_ptr<PortWatch> OpenPortWatch();

#ifndef _WIN32
// The kernel's device events as its uevent netlink socket sends them: "ACTION@DEVPATH", then
// KEY=VALUE fields, each ended by a NUL byte. The tty added or removed that a datagram tells of;
// nothing for any other event, another subsystem's, or what is no kernel event (udev's own
// messages start with "libudev").
std::optional<PortChange> TtyChangeOf(const std::vector<uint8_t>& datagram);
#endif
