/*
 * Turns a failed serial operation into an exception holding its code, message, system error and
 * the line's own words. The constructor also settles a reason once, through ReasonOf, which tells
 * transfers apart by the system error and looks other operations up in a table. Words later gives
 * that reason as a short phrase for the user.
 */
#include <utility>

#include "serial/EMiniCom.h"
#include "text/Sentence.h"

namespace {

using Reason = EMiniCom::Reason;

// The operations that fail only when the system refuses them.
constexpr struct {
  std::int32_t code;
  Reason reason;
} kRefusals[] = {
    {EMiniCom::kOpen, Reason::OpenFailed},
    {EMiniCom::kGetState, Reason::GetStateFailed},
    {EMiniCom::kSetState, Reason::SetStateFailed},
    {EMiniCom::kGetTimeouts, Reason::GetTimeoutsFailed},
    {EMiniCom::kSetTimeouts, Reason::SetTimeoutsFailed},
    {EMiniCom::kPurge, Reason::PurgeFailed},
    {EMiniCom::kEscape, Reason::EscapeFailed},
};

// A zero system error marks a time-out: kRead with 0 gives ReadTimedOut, with any other value
// ReadFailed. A code that is neither a transfer nor in the table gives Unknown.
Reason ReasonOf(std::int32_t code, std::uint32_t sysError) {
  // A transfer may also come up short with nothing refused: its time-outs ran out.
  if (code == EMiniCom::kRead) return sysError != 0 ? Reason::ReadFailed : Reason::ReadTimedOut;
  if (code == EMiniCom::kWrite) return sysError != 0 ? Reason::WriteFailed : Reason::WriteTimedOut;
  for (const auto& row : kRefusals)
    if (row.code == code) return row.reason;
  return Reason::Unknown;
}

}  // namespace

EMiniCom::EMiniCom(int code, std::string msg, std::uint32_t sysError, Sentence lineReason)
    : std::exception(),
      Code(code),
      Msg(std::move(msg)),
      SysError(sysError),
      Why(ReasonOf(code, sysError)),
      LineReason(std::move(lineReason)) {}

// The pointer leads into Msg, so it is good only while this exception object lives and Msg is
// unchanged.
const char* EMiniCom::what() const noexcept { return Msg.c_str(); }

const char* EMiniCom::Words(Reason reason) {
  switch (reason) {
    case Reason::ReadFailed:
    case Reason::WriteFailed:
      return N_("the device went away");
    case Reason::ReadTimedOut:
      return N_("no answer in time");
    case Reason::WriteTimedOut:
      return N_("the request could not be sent in time");
    // The first thing asked of the port: a device that fails it is no serial port.
    case Reason::GetStateFailed:
      return N_("the device takes no serial settings");
    case Reason::SetStateFailed:
      return N_("the port refused its line settings");
    case Reason::GetTimeoutsFailed:
    case Reason::SetTimeoutsFailed:
      return N_("the port refused its time-outs");
    case Reason::PurgeFailed:
      return N_("the port refused a purge");
    case Reason::EscapeFailed:
      return N_("the port refused a line signal");
    // Both leave the switch for the general words below, which also answer a value outside the
    // enumeration.
    case Reason::OpenFailed:
    case Reason::Unknown:
      break;
  }
  return N_("the port failed");
}
