// The DCB over termios, apart from any device: the one line setting written, the line read back.
#pragma once

#include <termios.h>

#include "platform/win32_posix.h"

namespace win32posix {

// Puts the one line setting at `baud` (9600 or 57600) into `tio`: 8N1 without parity checking or
// flow control. Everything else in `tio` stays.
void PutLineSetting(DWORD baud, termios& tio);
// The DCB for a line holding `tio`: speed, framing and flow control as the line holds them, set by
// whoever set them; the rest (DTR mode, limits, characters) from `kept`, the DCB as last set.
// A speed other than the standard ones reads as 0.
DCB LineHeld(const termios& tio, const DCB& kept);

}  // namespace win32posix
