// Which device a PORT argument reaches, found without opening anything, so that a scan given the
// same device under two names (twice the same, a link and its target, COMn and its device file)
// checks it once.
#pragma once

#include <string>

struct PortIdentity {
  std::string port;    // the port as the single check shows it for this argument
  std::string device;  // the device the system would be asked to open (the port when none)
  std::string key;     // equal for two arguments exactly when they reach the same device
};

PortIdentity IdentifyPort(const std::string& arg);
