// The Win32 calls of platform/include/platform/win32_posix.h over a FakeLine.
#include "FakeLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32_posix.h"

namespace {

constexpr char kPrefix[] = "fuzz-line:";

// The API's own per-thread state, as in the real layer.
thread_local DWORD t_lastError = ERROR_SUCCESS;
// A simulated clock: only ReadFile and Sleep move it, so deadline loops end without real waiting.
thread_local DWORD t_ticks = 0;

// The handle is the FakeLine's own address, so nothing is looked up; null and INVALID_HANDLE_VALUE
// set EBADF and give null.
FakeLine* LineOf(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    SetLastError(EBADF);
    return nullptr;
  }
  return static_cast<FakeLine*>(h);
}

}  // namespace

std::string FakeLine::DeviceName() const {
  char name[64];
  std::snprintf(name, sizeof name, "%s%p", kPrefix, static_cast<const void*>(this));
  return name;
}

std::size_t FakeLine::Read(std::uint8_t* buffer, std::size_t count) {
  // `read_` never passes `size_`, so the subtraction cannot wrap: with 10 bytes, 8 read and 5
  // asked for, n is 2.
  const std::size_t n = std::min(count, size_ - read_);
  if (n > 0) std::memcpy(buffer, bytes_ + read_, n);
  read_ += n;
  return n;
}

// Reverses DeviceName: checks the prefix, then scans the address back. The handle owns nothing, so
// the FakeLine must outlive it.
HANDLE CreateFileA(LPCSTR name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  if (name == nullptr || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) {
    SetLastError(ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  void* line = nullptr;
  if (std::sscanf(name + sizeof kPrefix - 1, "%p", &line) != 1 || line == nullptr) {
    SetLastError(ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  return line;
}

BOOL CloseHandle(HANDLE h) { return LineOf(h) != nullptr; }

// An exhausted line still succeeds with `*done` 0, as a serial time-out does. The clock moves on
// full reads too.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD done, void*) {
  if (done != nullptr) *done = 0;
  FakeLine* line = LineOf(h);
  if (line == nullptr || done == nullptr) return FALSE;
  *done = static_cast<DWORD>(line->Read(static_cast<std::uint8_t*>(buffer), count));
  t_ticks += 50;  // a short read waited out its time-out
  return TRUE;
}

// Reports all `count` bytes as written without looking at the buffer; the replay position and the
// clock stay put.
BOOL WriteFile(HANDLE h, LPCVOID, DWORD count, LPDWORD done, void*) {
  if (done != nullptr) *done = 0;
  if (LineOf(h) == nullptr || done == nullptr) return FALSE;
  *done = count;
  return TRUE;
}

// The state is the same at each call, 9600 baud and 8 data bits, since SetCommState checks its
// arguments but stores nothing.
BOOL GetCommState(HANDLE h, LPDCB dcb) {
  if (LineOf(h) == nullptr || dcb == nullptr) return FALSE;
  *dcb = DCB{};
  dcb->DCBlength = sizeof(DCB);
  dcb->BaudRate = CBR_9600;
  dcb->ByteSize = 8;
  return TRUE;
}

BOOL SetCommState(HANDLE h, LPDCB dcb) { return LineOf(h) != nullptr && dcb != nullptr; }

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  if (LineOf(h) == nullptr || timeouts == nullptr) return FALSE;
  *timeouts = COMMTIMEOUTS{};
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  return LineOf(h) != nullptr && timeouts != nullptr;
}

// Purging would throw away the replay: what the line brings after each request is the input's.
BOOL PurgeComm(HANDLE h, DWORD) { return LineOf(h) != nullptr; }
BOOL EscapeCommFunction(HANDLE h, DWORD) { return LineOf(h) != nullptr; }
// A replayed line counts no line errors, as a pseudo-terminal does not.
BOOL ClearCommError(HANDLE, LPDWORD, LPCOMSTAT) { return FALSE; }

DWORD GetTickCount() { return t_ticks; }
void Sleep(DWORD milliseconds) { t_ticks += milliseconds; }
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Zero means no message text was produced, and `lpBuffer` is left untouched; the last error
// becomes ENOMSG, replacing the code set before.
DWORD FormatMessageA(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, void*) {
  SetLastError(ENOMSG);
  return 0;
}

// Null is the Win32 result for success; a null `mem` is harmless to free.
HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}
