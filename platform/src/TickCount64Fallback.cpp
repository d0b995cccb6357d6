// GetTickCount64 for programs that must also load on Windows XP, which lacks it. The MinGW thread
// library (libwinpthread, behind std::thread, std::mutex and the guard of every function-local
// static) is built for Vista and later and calls GetTickCount64 through its import slot. Defining
// that slot here binds the call to this object at link time, so the programs import no
// GetTickCount64 from kernel32.dll: where the system has it, it is called; on XP the 32-bit
// GetTickCount is extended to 64 bits.
#include <windows.h>

#include "platform/TickExtender.h"

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

// Constant-initialised, so it is ready before any constructor runs, and it is what a
// function-local static could not be here: the guard of one ends up in this very call.
win32posix::TickExtender g_xpTicks;

ULONGLONG WINAPI TickCount64() {
  // Looked up on every call rather than kept: the call times only the thread library's waits
  // that have a time-out, and a lookup keeps no second piece of shared state.
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto system = kernel32 == nullptr ? nullptr
                                          : reinterpret_cast<TickCount64Fn>(reinterpret_cast<void*>(
                                                GetProcAddress(kernel32, "GetTickCount64")));
  if (system != nullptr) {
    return system();
  }
  return g_xpTicks.Extend(GetTickCount());
}

}  // namespace

// The import slot's linker name: __imp_ plus the decorated name (stdcall's _Name@0 on i686).
#if defined(_M_IX86) || defined(__i386__)
#define VELBO_TICK64_SLOT "__imp__GetTickCount64@0"
#else
#define VELBO_TICK64_SLOT "__imp_GetTickCount64"
#endif
extern "C" {
extern const TickCount64Fn velbo_GetTickCount64_slot __asm__(VELBO_TICK64_SLOT);
const TickCount64Fn velbo_GetTickCount64_slot = &TickCount64;
}
