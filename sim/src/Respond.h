// A request frame in, the reply out as the line carries it: what both the pseudo-terminal's
// register and the in-process one do with each frame.
#pragma once

#include <chrono>
#include <optional>

#include "FrameAssembler.h"
#include "Transmission.h"
#include "sim/VirtualRegister.h"

namespace sim {

// The reply to a frame that arrived at `speed`, spoiled by its command's fault, or nothing when
// the register stays silent (a frame it cannot read, another speed, a silent fault). Uses up
// one of the fault's `times`.
std::optional<Transmission> Respond(RegisterConfig& config, const AssembledFrame& frame,
                                    unsigned speed);

// How long one byte takes on the wire at `baud` (a set-up speed of 0 counts as 9600).
std::chrono::microseconds ByteTime(unsigned baud);

}  // namespace sim
