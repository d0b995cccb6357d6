// What a user can do about a port that would not open, found out from the system: who owns the
// device and whether a group would let the user in, which process holds it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PortList.h"
#include "check/LinkCheck.h"

// Who holds a port the system refused as busy, looked up once, when its outcome is made.
// Windows tells only the program that opens a port: nothing is known there.
using win32posix::PortHolder;
using win32posix::PortHolding;

// For an OpenFailed outcome refused as busy: who holds the port; none for any other outcome.
std::optional<PortHolding> FindHolding(const LinkCheckOutcome& outcome);

// The other program to name for a busy port: its lock file's owner first, then a process that has
// it open; none when nobody is known.
std::optional<PortHolder> BusyHolder(const std::optional<PortHolding>& holding);

// Lines of advice for an OpenFailed outcome (plain ASCII but for names the system gives), `busy`
// being what FindHolding found for it; none when there is nothing to add to the system's text.
std::vector<std::string> OpenFailureHints(const LinkCheckOutcome& outcome,
                                          const std::optional<PortHolding>& busy);

// "in use by another program: process PID (NAME)", the words a busy port's row and JSON give.
std::string InUseWords(const PortHolder& holder);

// What to tell a user whom the system refused a device (EACCES, EPERM), from the device's mode,
// owner and group and the user's groups: only a group that may read and write the device is worth
// joining, and joining takes a new login before it counts.
struct DeviceRights {
  unsigned mode = 0;    // the permission bits (07777)
  std::string owner;    // user name, or the number when the system has no name for it
  std::string group;    // group name, likewise
  bool listed = false;  // the user is in that group per the group database (/etc/group)
  bool member = false;  // the user is in that group in this login (the process's groups)
};

// The advice, or none when the device's mode is not what keeps the user out (another cause: a
// security module, an access list, a mount option).
std::optional<std::string> RightsHint(const std::string& device, const DeviceRights& rights);

// "0600 root:root"
std::string ModeText(const DeviceRights& rights);
