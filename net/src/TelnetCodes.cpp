#include "net/TelnetCodes.h"

namespace rfc2217 {

std::string VerbName(std::uint8_t verb) {
  switch (verb) {
    case telnet::kWill:
      return "WILL";
    case telnet::kWont:
      return "WONT";
    case telnet::kDo:
      return "DO";
    case telnet::kDont:
      return "DONT";
    default:
      return "IAC " + std::to_string(verb);
  }
}

std::string OptionName(std::uint8_t option) {
  switch (option) {
    case option::kBinary:
      return "BINARY";
    case option::kEcho:
      return "ECHO";
    case option::kSuppressGa:
      return "SUPPRESS-GO-AHEAD";
    case option::kComPort:
      return "COM-PORT-OPTION";
    default:
      return "option " + std::to_string(option);
  }
}

}  // namespace rfc2217
