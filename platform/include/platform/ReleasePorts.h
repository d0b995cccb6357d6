// Ending a process that holds ports open: for the one thread that handles a stop signal.
#pragma once

#include <cstddef>

namespace win32posix {

// Puts every port this process has open back as it found it (the line's settings as they were
// before the open, the exclusive flag cleared where this process set it, the lock dropped and the
// lock file removed) and from then on refuses to open or set up any port, so that no other thread
// can change a line before the process ends. It waits for a line change under way on another
// thread: call it from an ordinary thread, never from a signal handler. Any number of ports, on
// any threads. Gives how many ports were put back. The programs call it through serial/'s
// RestoreAllLines (serial/KeptLine.h), the same call on both systems.
std::size_t ReleaseAllPorts();

}  // namespace win32posix
