#include "serial/SystemPort.h"

#ifdef _WIN32
#include "serial/KeptLines.h"
#endif

std::unique_ptr<SystemPort> SystemPort::Open(const std::string& deviceName) {
  const HANDLE handle = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  try {
    return std::make_unique<SystemPort>(handle);
  } catch (...) {
    CloseHandle(handle);  // a port left open would stay locked until the process ends
    throw;
  }
}

SystemPort::SystemPort(HANDLE handle) : handle_(handle) {
#ifdef _WIN32
  KeepLineSettings(handle_);
#endif
}

// Windows keeps a port's settings after its close: the ones it had at the open go back first (on
// Linux CloseHandle itself does so).
SystemPort::~SystemPort() {
#ifdef _WIN32
  RestoreLineSettings(handle_);
#endif
  CloseHandle(handle_);
}

bool SystemPort::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  DWORD got = 0;
  const bool ok = ReadFile(handle_, buffer, count, &got, nullptr) != FALSE;
  done = got;
  return ok;
}

bool SystemPort::Write(const void* data, std::uint32_t count, std::uint32_t& done) {
  DWORD put = 0;
  const bool ok = WriteFile(handle_, data, count, &put, nullptr) != FALSE;
  done = put;
  return ok;
}

bool SystemPort::GetState(DCB& dcb) { return GetCommState(handle_, &dcb) != FALSE; }
bool SystemPort::SetState(DCB& dcb) { return SetCommState(handle_, &dcb) != FALSE; }

bool SystemPort::GetTimeouts(COMMTIMEOUTS& timeouts) {
  return GetCommTimeouts(handle_, &timeouts) != FALSE;
}

bool SystemPort::SetTimeouts(COMMTIMEOUTS& timeouts) {
  return SetCommTimeouts(handle_, &timeouts) != FALSE;
}

bool SystemPort::Purge(std::uint32_t flags) { return PurgeComm(handle_, flags) != FALSE; }
bool SystemPort::Escape(std::uint32_t func) { return EscapeCommFunction(handle_, func) != FALSE; }

bool SystemPort::LineErrors(std::uint32_t& errors) {
  DWORD flags = 0;
  if (!ClearCommError(handle_, &flags, nullptr)) return false;
  errors = flags;
  return true;
}
