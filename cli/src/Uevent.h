// The kernel's device events as its uevent netlink socket sends them: "ACTION@DEVPATH", then
// KEY=VALUE fields, each ended by a NUL byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NewPorts.h"

// The tty added or removed that a datagram tells of; nothing for any other event, another
// subsystem's, or what is no kernel event (udev's own messages start with "libudev").
std::optional<PortChange> TtyChangeOf(const std::vector<uint8_t>& datagram);
