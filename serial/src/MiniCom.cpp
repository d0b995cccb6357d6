#include "serial/MiniCom.h"

#include <string>
#include <utility>

#ifdef _WIN32
#include "serial/KeptLines.h"
#else
#include "platform/DevicePath.h"
#endif

namespace {

// The calling thread's last error with its text, read before any other call can overwrite it.
EMiniCom SystemFailure(std::int32_t code) {
  const DWORD error = GetLastError();
  return EMiniCom(code, SysErrorText(error), error);
}

// The shape every configuration call shares: nothing while closed, and on failure the system's
// text, taken before any other call can overwrite the last error.
template <typename Call>
void Configure(HANDLE port, std::int32_t code, Call call) {
  if (port == INVALID_HANDLE_VALUE) return;
  if (!call()) throw SystemFailure(code);
}

}  // namespace

CMiniCom::CMiniCom() : m_hPort(INVALID_HANDLE_VALUE), m_PortNum(0) {}

namespace {

// Closes an open port. Windows keeps a port's settings after its close: the ones it had at the
// open go back first (on Linux CloseHandle itself does so).
void ClosePort(HANDLE port) {
#ifdef _WIN32
  RestoreLineSettings(port);
#endif
  CloseHandle(port);
}

}  // namespace

CMiniCom::~CMiniCom() {
  if (m_hPort != INVALID_HANDLE_VALUE) ClosePort(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
}

std::string CMiniCom::DeviceName(std::uint8_t port) {
  return "\\\\.\\COM" + std::to_string(static_cast<unsigned>(port));
}

std::string CMiniCom::PathOf(const std::string& deviceName) {
#ifdef _WIN32
  return deviceName;
#else
  // COM0 names no device: nothing is opened, and the name is all there is to show.
  return win32posix::DevicePath(deviceName).value_or(deviceName);
#endif
}

void CMiniCom::Open(std::uint8_t port) {
  m_PortNum = port;
  Open();
}

void CMiniCom::Open() { OpenDevice(DeviceName(m_PortNum).c_str()); }

void CMiniCom::OpenName(const std::string& deviceName) { OpenDevice(deviceName.c_str()); }

void CMiniCom::OpenDevice(const char* name) {
  // A second Open would otherwise leak the first handle and keep its port locked.
  if (m_hPort != INVALID_HANDLE_VALUE) ClosePort(m_hPort);
  m_hPort = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_hPort == INVALID_HANDLE_VALUE) throw SystemFailure(EMiniCom::kOpen);
#ifdef _WIN32
  KeepLineSettings(m_hPort);
#endif
}

void CMiniCom::Read(void* buffer, std::uint32_t count) {
  if (m_hPort == INVALID_HANDLE_VALUE) return;
  const DWORD t0 = GetTickCount();
  DWORD done = 0;
  // One call: the port's time-outs decide how long it waits, and a failed call (a line hung up
  // mid-reply) reports the bytes that came before it failed, which the monitor sees and which
  // show as a short read below; its system error goes with it.
  const DWORD error = ReadFile(m_hPort, buffer, count, &done, nullptr) ? 0 : GetLastError();
  const DWORD t1 = GetTickCount();
  // A read that got nothing is shown too: on a silent line that is what the technician needs.
  if (count > 0 && m_Monitor) m_Monitor(false, static_cast<const std::uint8_t*>(buffer), done);
  if (done == count) return;
  const DWORD elapsed = t1 - t0;  // modulo 2^32, as the tick count wraps
  throw EMiniCom(EMiniCom::kRead,
                 "CMiniCom::Read need read " + std::to_string(count) + ", has read " +
                     std::to_string(done) + ", time read " + std::to_string(elapsed),
                 error);
}

void CMiniCom::Write(const void* data, std::uint32_t count) {
  if (m_hPort == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  const DWORD error = WriteFile(m_hPort, data, count, &done, nullptr) ? 0 : GetLastError();
  if (done > 0 && m_Monitor) m_Monitor(true, static_cast<const std::uint8_t*>(data), done);
  if (done != count) throw EMiniCom(EMiniCom::kWrite, std::string(), error);
}

void CMiniCom::GetState(DCB& dcb) {
  Configure(m_hPort, EMiniCom::kGetState, [&] { return GetCommState(m_hPort, &dcb); });
}

void CMiniCom::SetState(DCB& dcb) {
  Configure(m_hPort, EMiniCom::kSetState, [&] { return SetCommState(m_hPort, &dcb); });
}

void CMiniCom::GetTimeouts(COMMTIMEOUTS& timeouts) {
  Configure(m_hPort, EMiniCom::kGetTimeouts, [&] { return GetCommTimeouts(m_hPort, &timeouts); });
}

void CMiniCom::SetTimeouts(COMMTIMEOUTS& timeouts) {
  Configure(m_hPort, EMiniCom::kSetTimeouts, [&] { return SetCommTimeouts(m_hPort, &timeouts); });
}

void CMiniCom::Purge(std::uint32_t flags) {
  Configure(m_hPort, EMiniCom::kPurge, [&] { return PurgeComm(m_hPort, flags); });
}

void CMiniCom::Escape(std::uint32_t func) {
  Configure(m_hPort, EMiniCom::kEscape, [&] { return EscapeCommFunction(m_hPort, func); });
}

bool CMiniCom::LineErrors(std::uint32_t& errors) {
  if (m_hPort == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  if (!ClearCommError(m_hPort, &flags, nullptr)) return false;
  errors = flags;
  return true;
}
