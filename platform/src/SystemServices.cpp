// The Win32 system services the serial layer relies on: the per-thread last error and its text,
// the millisecond tick count and Sleep.
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32_posix.h"

namespace {

// Win32 keeps the last error per thread, so does this layer; it is the API's own state.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// strerror_r comes in two kinds: the GNU one gives the text, the XSI one fills the buffer.
[[maybe_unused]] const char* ErrorText(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* ErrorText(int rc, const char* buffer) {
  return rc == 0 ? buffer : nullptr;
}

DWORD FailFormat(int err) {
  SetLastError(static_cast<DWORD>(err));
  return 0;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPSTR buffer, DWORD size, void* /*arguments*/) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) return FailFormat(EINVAL);
  if (messageId > static_cast<DWORD>(INT_MAX)) return FailFormat(ENOMSG);
  char scratch[256];
  const char* text =
      ErrorText(strerror_r(static_cast<int>(messageId), scratch, sizeof scratch), scratch);
  // glibc makes up "Unknown error N" for a code it has no text for: that is no text.
  static constexpr char kUnknown[] = "Unknown error";
  if (text == nullptr || std::strncmp(text, kUnknown, sizeof kUnknown - 1) == 0)
    return FailFormat(ENOMSG);

  const std::string message = std::string(text) + "\r\n";  // system texts end in CR LF
  const std::size_t bytes = message.size() + 1;
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    // The caller releases it with LocalFree, a C-style free: so it comes from malloc.
    char* memory = static_cast<char*>(std::malloc(bytes > size ? bytes : size));
    if (memory == nullptr) return FailFormat(ENOMEM);
    std::memcpy(memory, message.c_str(), bytes);
    *reinterpret_cast<char**>(buffer) = memory;
  } else {
    if (size < bytes) return FailFormat(ERANGE);
    std::memcpy(buffer, message.c_str(), bytes);
  }
  return static_cast<DWORD>(message.size());
}

HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                  static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
  return static_cast<DWORD>(ms);  // wraps like the Windows count
}

void Sleep(DWORD milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000u),
                static_cast<long>(milliseconds % 1000u) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
