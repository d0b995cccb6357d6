// The one seam between this program and the operating system's serial and system calls.
// On Windows these are the real Win32 calls; elsewhere our own POSIX layer provides them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32_posix.h"
#endif
