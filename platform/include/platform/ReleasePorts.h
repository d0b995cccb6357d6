// Ending a process that holds ports open: for the one thread that handles a stop signal.
#pragma once

#include <cstddef>

namespace win32posix {

// Puts every port this process has open back as it found it (the line's settings as they were
// before the open, the exclusive flag cleared where this process set it, the lock dropped and the
// lock file removed) and from then on refuses to open or set up any port, so that no other thread
// can change a line before the process ends. It waits up to a second for a line change under way
// (a line still held then is stuck in its driver and left as it is), and only by trying its locks
// with pauses between: it may run on the thread that handles the stop or in a signal handler,
// where it neither waits in a lock nor allocates. Any number of ports, on any threads. Gives how
// many ports were put back. The programs call it through serial/'s
// RestoreAllLines (serial/KeptLine.h), the same call on both systems.
std::size_t ReleaseAllPorts();

}  // namespace win32posix
