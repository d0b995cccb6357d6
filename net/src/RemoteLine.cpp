#include "net/RemoteLine.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/CommDeadline.h"
#include "serial/EMiniCom.h"
#include "serial/LinePolicy.h"

namespace rfc2217 {

namespace {

using commdeadline::Clock;

constexpr DWORD kMaxDword = 0xFFFFFFFFu;
// The speed a line starts at, as GetState gives it before any SetState.
constexpr DWORD kStartBaud = CBR_9600;
// A wait with no deadline goes on in turns of this long (no turn costs more than a wake-up).
constexpr int kEndlessTurnMs = 60000;

#ifdef _WIN32
constexpr std::uint32_t kConnectionLost = WSAENOTCONN;
#else
constexpr std::uint32_t kConnectionLost = ENOTCONN;
#endif

// The error number a failure goes with: the system's where it gave one. A connection that ended
// without one (the server closed it) reads as not connected, so no read or write looks merely
// timed out.
std::uint32_t ErrorNumberOf(const NetError& e) {
#ifndef _WIN32
  // The resolver's codes are not the system's error numbers there.
  if (e.kind() == NetError::Kind::Resolve) return 0;
#endif
  const auto number = static_cast<std::uint32_t>(e.systemError());
  const bool ended = e.kind() == NetError::Kind::Lost || e.kind() == NetError::Kind::InUse;
  return number == 0 && ended ? kConnectionLost : number;
}

// Why there is no usable connection, with the address tried where the reason does not name it.
Sentence OpenReason(const NetError& e) {
  const bool named = e.kind() == NetError::Kind::Connect || e.kind() == NetError::Kind::Resolve;
  return named ? e.said() : Sentence(N_("{2} (at {1})"), {e.address()}, {e.said()});
}

// The connection, and the start's line asked of the server at once: its answers show that it
// serves this client, where one that turns the client away has said why and closed by then. A
// setting it does not confirm is no open failure: it is kept for the check's own set-up to meet.
std::unique_ptr<RemotePort> Connect(const Endpoint& server, RemotePortOptions options,
                                    std::optional<NetError>& setUpFailure) {
  try {
    auto port = std::make_unique<RemotePort>(server, std::move(options));
    try {
      port->SetLine(kStartBaud);
    } catch (const NetError& e) {
      if (e.kind() != NetError::Kind::NotConfirmed) throw;
      setUpFailure.emplace(e);
    }
    return port;
  } catch (const NetError& e) {
    throw EMiniCom(EMiniCom::kOpen, e.systemText(), ErrorNumberOf(e), OpenReason(e));
  }
}

}  // namespace

RemoteLine::RemoteLine(const Endpoint& server, RemotePortOptions options)
    : port_(Connect(server, std::move(options), openingSetUp_)), dcb_(), timeouts_() {
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = kStartBaud;
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
  dcb_.fBinary = TRUE;
  dcb_.fDtrControl = DTR_CONTROL_DISABLE;
  dcb_.fRtsControl = RTS_CONTROL_DISABLE;
}

bool RemoteLine::Fail(std::uint32_t error, Sentence reason) {
  failure_ = std::move(reason);
  SetLastError(error);
  return false;
}

bool RemoteLine::Fail(const NetError& error) { return Fail(ErrorNumberOf(error), error.said()); }

bool RemoteLine::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (count == 0) return true;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // The whole call's budget, and the longest gap once a byte has come (0: none).
  const Deadline total =
      commdeadline::Total(timeouts_.ReadTotalTimeoutMultiplier, timeouts_.ReadTotalTimeoutConstant,
                          count, Clock::now());
  Clock::time_point lastByte{};
  try {
    while (done < count) {
      const Deadline deadline =
          commdeadline::ForRead(total, timeouts_.ReadIntervalTimeout, done, lastByte);
      const std::vector<std::uint8_t> part =
          port_->Read(count - done, deadline.LeftMs(kEndlessTurnMs));
      if (!part.empty()) {
        std::memcpy(bytes + done, part.data(), part.size());
        done += static_cast<std::uint32_t>(part.size());
        lastByte = Clock::now();
      } else if (deadline.Passed()) {
        break;
      }
    }
  } catch (const NetError& e) {
    return Fail(e);
  }
  return true;
}

bool RemoteLine::Write(const void* data, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (count == 0) return true;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const Deadline deadline =
      commdeadline::Total(timeouts_.WriteTotalTimeoutMultiplier,
                          timeouts_.WriteTotalTimeoutConstant, count, Clock::now());
  const int timeoutMs = deadline.LeftMs();
  try {
    done = static_cast<std::uint32_t>(
        port_->Write(std::vector<std::uint8_t>(bytes, bytes + count), timeoutMs));
  } catch (const NetError& e) {
    return Fail(e);
  }
  return true;
}

bool RemoteLine::GetState(DCB& dcb) {
  dcb = dcb_;
  return true;
}

bool RemoteLine::SetState(DCB& dcb) {
  // A device server is asked for any speed.
  if (!IsAcceptedLine(dcb)) return Fail(ERROR_INVALID_PARAMETER, Sentence());
  // The line asked at the open is this one's when nothing was set since.
  const bool asked = std::exchange(opening_, false) && dcb.BaudRate == kStartBaud;
  if (asked && openingSetUp_) return Fail(*openingSetUp_);
  try {
    // The notes on modem lines the server ignored are in the trace already; they fail nothing.
    if (!asked) port_->SetLine(dcb.BaudRate);
  } catch (const NetError& e) {
    return Fail(e);
  }
  dcb_ = dcb;
  return true;
}

bool RemoteLine::GetTimeouts(COMMTIMEOUTS& timeouts) {
  timeouts = timeouts_;
  return true;
}

bool RemoteLine::SetTimeouts(COMMTIMEOUTS& timeouts) {
  if (timeouts.ReadIntervalTimeout == kMaxDword) return Fail(ERROR_INVALID_PARAMETER, {});
  timeouts_ = timeouts;
  return true;
}

bool RemoteLine::Purge(std::uint32_t flags) {
  if ((flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) != 0)
    return Fail(ERROR_INVALID_PARAMETER, {});
  // Nothing is ever left under way here to abort: only the buffers are the server's to empty.
  const auto which =
      static_cast<std::uint8_t>(((flags & PURGE_RXCLEAR) != 0 ? comport::kPurgeReceive : 0) |
                                ((flags & PURGE_TXCLEAR) != 0 ? comport::kPurgeTransmit : 0));
  if (which == 0) return true;
  try {
    port_->Purge(which);
  } catch (const NetError& e) {
    return Fail(e);
  }
  return true;
}

bool RemoteLine::Escape(std::uint32_t func) {
  if (func == CLRDTR || func == CLRRTS) return true;
  return Fail(ERROR_INVALID_PARAMETER, {});
}

bool RemoteLine::LineErrors(std::uint32_t&) { return false; }

}  // namespace rfc2217
