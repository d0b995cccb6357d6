/*
 * Passes each line operation to the matching system call on one handle and turns its result into a
 * bool, leaving the reason in the last error. Open comes first and succeeds once per object; the
 * destructor restores the line and closes it.
 */
#include "serial/SystemPort.h"

bool SystemPort::Open(const std::string& deviceName) {
  if (handle_ != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a port opens once
    return false;
  }
  handle_ = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        0, nullptr);
  // The handle is still invalid here, so a failed open may be tried again on the same object.
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  // The settings must be kept before the caller can change them.
  kept_.Keep(handle_);
  return true;
}

SystemPort::~SystemPort() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // Restoring needs the handle open, so it comes before the close.
  kept_.PutBack();
  CloseHandle(handle_);
}

bool SystemPort::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  DWORD got = 0;
  const bool ok = ReadFile(handle_, buffer, count, &got, nullptr) != FALSE;
  // Set on failure too, so the caller learns of bytes moved before the error.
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
  // The system clears its error flags with this call, so each error is reported once; on failure
  // `errors` is left untouched.
  if (!ClearCommError(handle_, &flags, nullptr)) return false;
  errors = flags;
  return true;
}
