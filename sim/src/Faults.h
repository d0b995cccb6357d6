// Spoils a reply the way a faulty line or register does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Transmission.h"
#include "sim/VirtualRegister.h"

namespace sim {

// Whether the fault still spoils replies (`times` not used up).
bool FaultActive(const FaultSpec& fault);

// The reply frame as the fault sends it, or nothing for silence. Uses up one of the fault's
// `times`. `frame` is the reply as it should be; `requestCommand` is what it answers.
std::optional<Transmission> ApplyFault(FaultSpec& fault, std::uint8_t requestCommand,
                                       const std::vector<std::uint8_t>& frame);

}  // namespace sim
