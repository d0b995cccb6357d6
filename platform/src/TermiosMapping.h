// The DCB's line settings in termios and back, apart from any device.
#pragma once

#include <termios.h>

#include "platform/win32_posix.h"

namespace win32posix {

// The DCB the settings `tio` stand for. What termios has no place for (DTR mode, limits, the
// error, end and event characters...) comes from `kept`.
DCB DcbFromTermios(const termios& tio, const DCB& kept);
// Puts speed, framing, flow control and the XON/XOFF characters of `dcb` into `tio`, leaving the
// rest of it alone; false, with `tio` untouched, for settings termios cannot express.
bool TermiosFromDcb(const DCB& dcb, termios& tio);
// Whether both give the line the same speed, framing and hardware flow control.
bool SameLine(const termios& a, const termios& b);

}  // namespace win32posix
