// Making a freshly opened terminal this process's before anything on it changes: a terminal
// another program has taken for exclusive use, a serial device another process has open, and one
// whose lock file names a living process or no process at all are all busy, root or not.
#pragma once

#include <string>

#include "PortRecord.h"

namespace win32posix {

// 0 once the port at `path` (open in `port`, whose lock is taken) is this process's: its lock file
// held where one can be made, and the record tracked for ReleaseAllPorts. Otherwise the error the
// open fails with (EBUSY, or ECANCELED once the process is ending), and nothing is left behind.
int ClaimPort(PortRecord& port, const std::string& path);
// Lets go of a claimed port: untracked, its lock file removed. Its line is not touched.
void UnclaimPort(PortRecord& port);

}  // namespace win32posix
