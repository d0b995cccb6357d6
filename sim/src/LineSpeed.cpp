/*
 * Translates between baud and termios speed codes by searching one table, so both directions
 * agree.
 */
#include "LineSpeed.h"

#include <cstddef>
#include <iterator>

namespace sim {

namespace {

struct SpeedEntry {
  unsigned baud;
  speed_t code;
};

// The codes need not equal their baud numbers, hence the pairs; the two fastest are listed only
// where termios defines B460800.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800}, {921600, B921600},
#endif
};

}  // namespace

unsigned BaudOf(speed_t code) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.code == code) return entry.baud;
  }
  // B0 is not in the table and ends here too.
  return 0;
}

std::optional<speed_t> SpeedCodeOf(unsigned baud) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud) return entry.code;
  }
  return std::nullopt;
}

}  // namespace sim
