// Line speeds in baud and the termios speed codes that stand for them.
#pragma once

#include <termios.h>

#include <optional>

namespace sim {

// 0 for a code with no speed in the table.
unsigned BaudOf(speed_t code);
std::optional<speed_t> SpeedCodeOf(unsigned baud);

}  // namespace sim
