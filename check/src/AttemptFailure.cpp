#include "AttemptFailure.h"

#include <cerrno>
#include <variant>

#include "device/Velbo.h"
#include "serial/MiniCom.h"

namespace {

using Clock = std::chrono::steady_clock;

// System errors that mean the device itself is gone: unplugged, or its line hung up.
bool DeviceGone(std::uint32_t error) {
#ifdef _WIN32
  return error == ERROR_BAD_COMMAND || error == ERROR_GEN_FAILURE ||
         error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED ||
         error == ERROR_DEV_NOT_EXIST;
#else
  return error == EIO || error == ENXIO || error == ENODEV;
#endif
}

std::string WithSystemText(std::string words, std::uint32_t error) {
  const std::string text = SystemMessage(error);
  return text.empty() ? words : words + " (" + text + ")";
}

LinkAttempt PortFailure(const CaughtError& e, EMiniCom::Reason reason, const RequestWatch& line) {
  using Reason = EMiniCom::Reason;
  LinkAttempt attempt;
  attempt.systemError = e.systemError;
  if (!e.lineReason.empty()) {
    // The line knew better than the system what went wrong (a device server's reason).
    attempt.error = e.lineReason;
  } else if (reason == Reason::ReadFailed || reason == Reason::WriteFailed ||
             DeviceGone(e.systemError)) {
    // A read or write the system itself refused, or settings refused for want of a device.
    attempt.error = WithSystemText(EMiniCom::Words(Reason::ReadFailed), e.systemError);
  } else if (reason == Reason::ReadTimedOut && line.BytesSinceRequest() == 0) {
    // The read gave up on its time-out; the time waited is what the technician can compare.
    const auto ms = line.SinceRequest().count() / 10 * 10;
    attempt.error = "no answer within " + std::to_string(ms) + " ms";
  } else if (reason == Reason::ReadTimedOut) {
    const std::uint32_t count = line.BytesSinceRequest();
    attempt.error =
        "a reply cut short after " + std::to_string(count) + (count == 1 ? " byte" : " bytes");
  } else {
    attempt.error = WithSystemText(EMiniCom::Words(reason), e.systemError);
  }
  return attempt;
}

std::string ProtocolFailure(const CaughtError& e, EVelbo::Reason reason) {
  const char* words = EVelbo::Words(reason);
  return words ? words : "a protocol error: " + e.diagnostic;
}

// What the trace is told an error is.
const char* TypeName(CaughtError::Kind kind) {
  switch (kind) {
    case CaughtError::Kind::Velbo:
      return "EVelbo";
    case CaughtError::Kind::MiniCom:
      return "EMiniCom";
    case CaughtError::Kind::OutOfMemory:
    case CaughtError::Kind::Standard:
      return "std::exception";
    case CaughtError::Kind::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace

void RequestWatch::Seen(bool tx, std::uint32_t count) {
  if (tx) {
    requestSent_ = Clock::now();
    received_ = 0;
  } else {
    received_ += count;
  }
}

std::chrono::milliseconds RequestWatch::SinceRequest() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestSent_);
}

std::string SystemMessage(std::uint32_t error) {
  if (error == 0) return std::string();
  std::string text = SysErrorText(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

LinkAttempt Describe(const CaughtError& error, int baud, const RequestWatch& line) {
  LinkAttempt attempt;
  try {
    switch (error.kind) {
      case CaughtError::Kind::MiniCom:
        attempt = PortFailure(error, std::get<EMiniCom::Reason>(error.reason), line);
        break;
      case CaughtError::Kind::Velbo:
        attempt.error = ProtocolFailure(error, std::get<EVelbo::Reason>(error.reason));
        break;
      case CaughtError::Kind::OutOfMemory:
        attempt.error = "out of memory";
        break;
      case CaughtError::Kind::Standard:
        attempt.error = "an unexpected error: " + error.what;
        break;
      case CaughtError::Kind::Unknown:
        attempt.error = "an unexpected error";
        break;
    }
  } catch (...) {
    attempt.error = "an unexpected error";
  }
  attempt.baud = baud;
  return attempt;
}

void Report(LinkCheckTrace* trace, const CaughtError& error) noexcept {
  if (!trace) return;
  try {
    std::string text = error.what;
    if (error.kind == CaughtError::Kind::Velbo) {
      text = error.diagnostic + " (" + error.what + ")";
    } else if (!error.lineReason.empty()) {
      // The line's own words say what its error number alone would not; a read's own text (what
      // it got in how long) stays before them, a setting's system text gives way.
      const bool read = error.code == EMiniCom::kRead && !error.what.empty();
      text = read ? error.what + " [" + error.lineReason + "]" : error.lineReason;
    } else if (error.kind == CaughtError::Kind::MiniCom && error.systemError != 0 &&
               (error.code == EMiniCom::kRead || error.code == EMiniCom::kWrite)) {
      // A read's or write's own text says nothing of the system's error: it is added.
      text += " [system error " + std::to_string(error.systemError) + ": " +
              SystemMessage(error.systemError) + "]";
    }
    trace->OnError(TypeName(error.kind), error.code, text);
  } catch (...) {
    // Diagnostics never change the outcome, not even when memory ran out while they were told.
  }
}
