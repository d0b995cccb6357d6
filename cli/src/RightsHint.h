// What to tell a user whom the system refused a device (EACCES, EPERM), from the device's mode,
// owner and group and the user's groups: only a group that may read and write the device is worth
// joining, and joining takes a new login before it counts.
#pragma once

#include <optional>
#include <string>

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
