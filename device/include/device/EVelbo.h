// EVelbo: an error of the register protocol, with its code, message, diagnostic and, named, its
// reason.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class CVelbo;

// The eight messages of the device error codes, Windows-1251.
extern const char* const ErrMsg[8];

// A protocol error. Its constructor writes the event-log line when the device's log is on.
class EVelbo : public std::exception {
 public:
  // The codes this system raises, indexes into ErrMsg; the table's other codes are never raised.
  static constexpr std::int32_t kInterface = 2;       // a frame fault, a reply to another command
  static constexpr std::int32_t kNetNumber = 4;       // a reply from another net number
  static constexpr std::int32_t kUnknownVersion = 7;  // no table for the version, no address in it

  // What the protocol found wrong, named; each reason is raised with one code.
  enum class Reason {
    Unclassified,  // raised with a bare code: only its DbgMsg tells
    NotAFrame,     // no frame start, or a size no frame has
    BadChecksum,
    OtherNetNumber,  // a reply from another net number
    OtherCommand,    // a reply to another command
    ShortVersion,    // a version reply too short to hold a version
    NoVersionTable,  // a firmware version with no table
    NoAddress,       // no address for the table version; the DbgMsg says which
  };

  EVelbo(CVelbo& device, int code, std::string dbgMsg);
  EVelbo(CVelbo& device, Reason reason, std::string dbgMsg);
  ~EVelbo() override;
  const char* what() const noexcept override;  // Msg, never DbgMsg

  // A reason in a technician's words (ASCII); null for one that only its DbgMsg tells.
  static const char* Words(Reason reason);
  // The code a reason is raised with.
  static std::int32_t CodeOf(Reason reason);

  std::uint8_t DevNum;
  std::int32_t Code;
  std::string Msg;     // ErrMsg[Code]; empty for a code outside the table
  std::string DbgMsg;  // which operation and which check failed
  Reason Why = Reason::Unclassified;
};
