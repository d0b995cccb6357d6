// EMiniCom: the error of a serial port operation, with the operation's code and, named, the
// reason it failed.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "text/Sentence.h"

class EMiniCom : public std::exception {
 public:
  // Code: the operation of CMiniCom that failed. The serial layer's own numbers, not EVelbo's.
  static constexpr std::int32_t kOpen = 0;
  static constexpr std::int32_t kRead = 1;
  static constexpr std::int32_t kWrite = 2;
  static constexpr std::int32_t kGetState = 3;
  static constexpr std::int32_t kSetState = 4;
  static constexpr std::int32_t kGetTimeouts = 5;
  static constexpr std::int32_t kSetTimeouts = 6;
  static constexpr std::int32_t kPurge = 7;
  static constexpr std::int32_t kEscape = 8;

  // What went wrong, named: the failed operation and, for a read or write, whether the system
  // refused it or it merely ran out of time. Told from Code and SysError when the error is made.
  enum class Reason {
    OpenFailed,
    ReadTimedOut,  // fewer bytes than asked within the time-outs, no system error
    ReadFailed,    // the system refused the read
    WriteTimedOut,
    WriteFailed,
    GetStateFailed,
    SetStateFailed,
    GetTimeoutsFailed,
    SetTimeoutsFailed,
    PurgeFailed,
    EscapeFailed,
    Unknown,  // a code outside kOpen .. kEscape
  };

  EMiniCom(int code, std::string msg, std::uint32_t sysError = 0, Sentence lineReason = {});
  const char* what() const noexcept override;  // Msg

  // A reason in a technician's words (ASCII), without the system's text.
  static const char* Words(Reason reason);

  std::int32_t Code;  // kOpen .. kEscape
  std::string Msg;    // system text, read diagnostic, or empty
  // The system's error number behind the failure (GetLastError), 0 when the system reported none:
  // a read that merely timed out has none, one from an unplugged adapter has.
  std::uint32_t SysError;
  Reason Why;
  // The line's own words for the failure (SerialLine::FailureReason), which say more than the
  // reason's: empty for the system's port.
  Sentence LineReason;
};
