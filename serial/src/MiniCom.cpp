#include "serial/MiniCom.h"

#include <string>
#include <utility>

#include "platform/ComName.h"
#include "serial/SystemPort.h"

#ifndef _WIN32
#include "platform/DevicePath.h"
#endif

namespace {

// The calling thread's last error with its text, read before any other call can overwrite it,
// and the failed line's own words for it.
EMiniCom SystemFailure(std::int32_t code, const SerialLine* line = nullptr) {
  const DWORD error = GetLastError();
  return EMiniCom(code, SysErrorText(error), error,
                  line != nullptr ? line->FailureReason() : Sentence());
}

// The shape every configuration call shares: nothing while closed, and on failure the system's
// text, taken before any other call can overwrite the last error.
template <typename Call>
void Configure(SerialLine* line, std::int32_t code, Call call) {
  if (line == nullptr) return;
  if (!call(*line)) throw SystemFailure(code, line);
}

}  // namespace

CMiniCom::CMiniCom() : m_hPort(INVALID_HANDLE_VALUE), m_PortNum(0) {}

CMiniCom::~CMiniCom() { Close(); }

void CMiniCom::Close() {
  m_Line.reset();
  m_hPort = INVALID_HANDLE_VALUE;
}

std::string CMiniCom::DeviceName(std::uint8_t port) { return comname::DeviceName(port); }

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

void CMiniCom::Open() { OpenName(DeviceName(m_PortNum)); }

void CMiniCom::OpenName(const std::string& deviceName) {
  // A second Open would otherwise leak the first port and keep it locked.
  Close();
  auto port = std::make_unique<SystemPort>();
  if (!port->Open(deviceName)) throw SystemFailure(EMiniCom::kOpen);
  OpenLine(std::move(port));
}

void CMiniCom::OpenLine(std::unique_ptr<SerialLine> line) {
  Close();
  m_Line = m_Wrap && line ? m_Wrap(std::move(line)) : std::move(line);
  if (m_Line) m_hPort = m_Line->Handle();
}

void CMiniCom::Read(void* buffer, std::uint32_t count) {
  if (!m_Line) return;
  const DWORD t0 = GetTickCount();
  std::uint32_t done = 0;
  // One call: the port's time-outs decide how long it waits, and a failed call (a line hung up
  // mid-reply) reports the bytes that came before it failed, which the monitor sees and which
  // show as a short read below; its system error goes with it.
  const bool read = m_Line->Read(buffer, count, done);
  const DWORD error = read ? 0 : GetLastError();
  const DWORD t1 = GetTickCount();
  // A read that got nothing is shown too: on a silent line that is what the technician needs.
  if (count > 0 && m_Monitor) m_Monitor(false, static_cast<const std::uint8_t*>(buffer), done);
  if (done == count) return;
  const DWORD elapsed = t1 - t0;  // modulo 2^32, as the tick count wraps
  throw EMiniCom(EMiniCom::kRead,
                 "CMiniCom::Read need read " + std::to_string(count) + ", has read " +
                     std::to_string(done) + ", time read " + std::to_string(elapsed),
                 error, read ? Sentence() : m_Line->FailureReason());
}

void CMiniCom::Write(const void* data, std::uint32_t count) {
  if (!m_Line) return;
  std::uint32_t done = 0;
  const bool written = m_Line->Write(data, count, done);
  const DWORD error = written ? 0 : GetLastError();
  if (done > 0 && m_Monitor) m_Monitor(true, static_cast<const std::uint8_t*>(data), done);
  if (done != count)
    throw EMiniCom(EMiniCom::kWrite, std::string(), error,
                   written ? Sentence() : m_Line->FailureReason());
}

void CMiniCom::GetState(DCB& dcb) {
  Configure(m_Line.get(), EMiniCom::kGetState, [&](SerialLine& l) { return l.GetState(dcb); });
}

void CMiniCom::SetState(DCB& dcb) {
  Configure(m_Line.get(), EMiniCom::kSetState, [&](SerialLine& l) { return l.SetState(dcb); });
}

void CMiniCom::GetTimeouts(COMMTIMEOUTS& timeouts) {
  Configure(m_Line.get(), EMiniCom::kGetTimeouts,
            [&](SerialLine& l) { return l.GetTimeouts(timeouts); });
}

void CMiniCom::SetTimeouts(COMMTIMEOUTS& timeouts) {
  Configure(m_Line.get(), EMiniCom::kSetTimeouts,
            [&](SerialLine& l) { return l.SetTimeouts(timeouts); });
}

void CMiniCom::Purge(std::uint32_t flags) {
  Configure(m_Line.get(), EMiniCom::kPurge, [&](SerialLine& l) { return l.Purge(flags); });
}

void CMiniCom::Escape(std::uint32_t func) {
  Configure(m_Line.get(), EMiniCom::kEscape, [&](SerialLine& l) { return l.Escape(func); });
}

bool CMiniCom::LineErrors(std::uint32_t& errors) { return m_Line && m_Line->LineErrors(errors); }
