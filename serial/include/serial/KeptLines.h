// Windows: the line settings (DCB and time-outs) each port had when CMiniCom opened it, put back
// at its close and, for a process ending on Ctrl+C, for every port at once. On Linux the system
// call layer does the same below CMiniCom (platform/ReleasePorts.h).
#pragma once

#include <cstddef>

#include "winapi.h"

// Remembers what the open `port` holds now. A port whose settings cannot be read (no serial
// device) is not remembered, and nothing is put back for it.
void KeepLineSettings(HANDLE port);
// Puts back what was remembered for `port`, if anything, and forgets it: before its close.
void RestoreLineSettings(HANDLE port);
// Puts back every remembered port's settings; the ports stay open. For the console's stop events,
// on the thread the system starts for them, just before the process ends. Gives how many.
std::size_t RestoreAllLineSettings();
