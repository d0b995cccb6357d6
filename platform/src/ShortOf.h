// Errors that say this process ran short of descriptors or memory, not what a file or a device
// is: the port is not opened for them, and they never make it someone else's.
#pragma once

#include <cerrno>

namespace win32posix {

inline bool ShortOf(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

}  // namespace win32posix
