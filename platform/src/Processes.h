// Other processes as /proc shows them: whether one lives, its name, and which have a device open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace win32posix {

// Whether a process of that id exists (also one this user may not signal).
bool ProcessLives(long pid);
// Its command name from /proc/PID/comm; "" when that cannot be read.
std::string ProcessName(long pid);
// The processes other than this one with a descriptor on the character device `device` (a device
// number), in /proc's order; those whose descriptors this user may not see are missed, and so are
// those this process ran short of descriptors or memory looking into (`shortage` says why then;
// 0 when it did not).
std::vector<long> ProcessesHolding(dev_t device, int& shortage);
// Unix98 and legacy pseudo-terminals and /dev/ptmx: their far end holds them by design.
bool IsPseudoTerminal(dev_t device);

}  // namespace win32posix
