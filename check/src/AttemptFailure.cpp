#include "AttemptFailure.h"

#include <algorithm>
#include <cerrno>
#include <variant>

#include "device/Velbo.h"
#include "serial/MiniCom.h"
#include "text/Charset.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kEchoKept = 256;  // longer than any request of the check's
constexpr std::size_t kEchoMin = 2;
constexpr std::uint8_t kFrameStart = 0x00;
constexpr std::uint32_t kSpoiltBytes = CE_BREAK | CE_FRAME | CE_RXPARITY;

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

// The system's word that the device takes no terminal settings: it is no serial port at all (a
// file, a FIFO, /dev/null). Windows' drivers say nothing so plain.
bool NoTerminal(std::uint32_t error) {
#ifdef _WIN32
  (void)error;
  return false;
#else
  return error == ENOTTY;
#endif
}

FailureWords WithSystemText(const char* words, std::uint32_t error) {
  return FailureWords{Sentence(words), SystemMessage(error)};
}

LinkAttempt PortFailure(const CaughtError& e, EMiniCom::Reason reason, const RequestWatch& line) {
  using Reason = EMiniCom::Reason;
  LinkAttempt attempt;
  attempt.systemError = e.systemError;
  DiagnosisCode& finding = attempt.finding.code;
  if (!e.lineReason.empty()) {
    // The line knew better than the system what went wrong (a device server's reason).
    attempt.why.words = e.lineReason;
    finding = DiagnosisCode::DeviceServer;
  } else if (reason == Reason::ReadFailed || reason == Reason::WriteFailed ||
             DeviceGone(e.systemError)) {
    // A read or write the system itself refused, or settings refused for want of a device.
    attempt.why = WithSystemText(EMiniCom::Words(Reason::ReadFailed), e.systemError);
    finding = DiagnosisCode::Gone;
  } else if (reason == Reason::ReadTimedOut && line.BytesSinceRequest() == 0) {
    // The read gave up on its time-out; the time waited is what the technician can compare.
    const auto ms = line.SinceRequest().count() / 10 * 10;
    attempt.why.words = Sentence(N_("no answer within {1} ms"), {std::to_string(ms)});
    finding = DiagnosisCode::Silent;
  } else if (reason == Reason::ReadTimedOut) {
    const std::uint32_t count = line.BytesSinceRequest();
    attempt.why.words =
        Sentence::Counted("a reply cut short after {1} byte", "a reply cut short after {1} bytes",
                          count, {std::to_string(count)});
    finding = line.Echoed()         ? DiagnosisCode::Echo
              : line.FrameStarted() ? DiagnosisCode::CutShort
                                    : DiagnosisCode::Noise;
  } else {
    attempt.why = WithSystemText(EMiniCom::Words(reason), e.systemError);
    if (NoTerminal(e.systemError)) finding = DiagnosisCode::NotSerial;
  }
  return attempt;
}

// What a protocol error says of the line. An echoed request is a well-formed frame of another
// command: told apart by its bytes, not by the check that refused it.
DiagnosisCode ProtocolFinding(EVelbo::Reason reason, const RequestWatch& line) {
  using Reason = EVelbo::Reason;
  if (line.Echoed()) return DiagnosisCode::Echo;
  switch (reason) {
    case Reason::NotAFrame:
    case Reason::BadChecksum:
      return DiagnosisCode::Noise;
    case Reason::OtherNetNumber:
    case Reason::OtherCommand:
    case Reason::ShortVersion:
      return DiagnosisCode::NotThisRegister;
    case Reason::NoVersionTable:
      return DiagnosisCode::UnknownFirmware;
    case Reason::Unclassified:
    case Reason::NoAddress:
      break;
  }
  return DiagnosisCode::Other;
}

Sentence ProtocolFailure(const CaughtError& e, EVelbo::Reason reason) {
  const char* words = EVelbo::Words(reason);
  return words ? Sentence(words) : Sentence(N_("a protocol error: {1}"), {e.diagnostic});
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

void RequestWatch::Seen(bool tx, const std::uint8_t* bytes, std::uint32_t count) {
  std::vector<std::uint8_t>& kept = tx ? request_ : reply_;
  if (tx) {
    requestSent_ = Clock::now();
    received_ = 0;
    // A request written in pieces is one request.
    if (!sending_) request_.clear();
    reply_.clear();
  } else {
    received_ += count;
  }
  sending_ = tx;
  if (bytes == nullptr) return;
  const std::size_t room = kEchoKept - std::min(kEchoKept, kept.size());
  kept.insert(kept.end(), bytes, bytes + std::min<std::size_t>(room, count));
}

bool RequestWatch::Echoed() const {
  const std::size_t n = std::min(reply_.size(), request_.size());
  return n >= kEchoMin && std::equal(reply_.begin(), reply_.begin() + n, request_.begin());
}

bool RequestWatch::FrameStarted() const { return !reply_.empty() && reply_.front() == kFrameStart; }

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
        attempt.why.words = ProtocolFailure(error, std::get<EVelbo::Reason>(error.reason));
        attempt.finding.code = ProtocolFinding(std::get<EVelbo::Reason>(error.reason), line);
        break;
      case CaughtError::Kind::OutOfMemory:
        attempt.why.words = Sentence(N_("out of memory"));
        break;
      case CaughtError::Kind::Standard:
        attempt.why.words = Sentence(N_("an unexpected error: {1}"), {error.what});
        break;
      case CaughtError::Kind::Unknown:
        attempt.why.words = Sentence(N_("an unexpected error"));
        break;
    }
    attempt.error = English(attempt.why);
  } catch (...) {
    attempt.why = FailureWords{Sentence(N_("an unexpected error")), std::string()};
    attempt.error = "an unexpected error";
  }
  attempt.baud = baud;
  attempt.finding.received = line.BytesSinceRequest();
  return attempt;
}

std::string English(const FailureWords& why) {
  const std::string words = English(why.words);
  return why.systemText.empty() ? words : words + " (" + why.systemText + ")";
}

void AddLineErrors(AttemptFinding& finding, std::uint32_t lineErrors) {
  finding.lineErrors |= lineErrors;
  const bool spoilt = (lineErrors & kSpoiltBytes) != 0;
  if (spoilt &&
      (finding.code == DiagnosisCode::CutShort || finding.code == DiagnosisCode::NotThisRegister))
    finding.code = DiagnosisCode::Noise;
}

void Report(LinkCheckTrace* trace, const CaughtError& error) noexcept {
  if (!trace) return;
  try {
    std::string text = error.what;
    if (error.kind == CaughtError::Kind::Velbo) {
      // The protocol's texts are Windows-1251; the trace's text is UTF-8.
      text = text::Cp1251ToUtf8(error.diagnostic + " (" + error.what + ")");
    } else if (!error.lineReason.empty()) {
      // The line's own words say what its error number alone would not; a read's own text (what
      // it got in how long) stays before them, a setting's system text gives way.
      const bool read = error.code == EMiniCom::kRead && !error.what.empty();
      const std::string words = English(error.lineReason);
      text = read ? error.what + " [" + words + "]" : words;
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
