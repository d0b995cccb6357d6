// Which device a PORT argument reaches, found without opening anything, so that a scan given the
// same device under two names (twice the same, a link and its target, COMn and its device file)
// checks it once.
#pragma once

#include <string>

#include "check/PortToCheck.h"

// Equal for two ports exactly when they reach the same device.
std::string PortKey(const PortToCheck& port);
