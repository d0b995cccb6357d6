// An error caught by a catch-all handler, told once as a value: what raised it, its code and named
// reason, the system's error number, and its own texts. Whoever reports it reads the value, never
// the exception again.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "device/EVelbo.h"
#include "serial/EMiniCom.h"

struct CaughtError {
  enum class Kind { Velbo, MiniCom, OutOfMemory, Standard, Unknown };

  Kind kind = Kind::Unknown;
  std::int32_t code = 0;  // EVelbo's or EMiniCom's Code; 0 for any other error
  // EVelbo's or EMiniCom's Why; nothing for any other error.
  std::variant<std::monostate, EVelbo::Reason, EMiniCom::Reason> reason;
  std::uint32_t systemError = 0;  // EMiniCom's SysError; 0 otherwise
  std::string what;               // what() of a standard error; EVelbo's Msg, EMiniCom's Msg
  std::string diagnostic;         // EVelbo's DbgMsg
  Sentence lineReason;            // EMiniCom's LineReason: the line's own words, when it has any
};

// A protocol error that was made but not raised, as it would be caught.
CaughtError Classify(const EVelbo& e);

// The error being handled. Call only from inside a handler; never throws (when even the value
// cannot be made, an Unknown without texts).
CaughtError ClassifyCaught() noexcept;
