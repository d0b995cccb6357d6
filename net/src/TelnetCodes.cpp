/*
 * Turns Telnet command and option codes into text for people to read, falling back to the number
 * for a code it has no name for.
 */
#include "net/TelnetCodes.h"

namespace rfc2217 {

std::string CommandName(std::uint8_t code) {
  // RFC 854's names, from SE (240) to DONT (254).
  static const char* const kNames[] = {"SE", "NOP", "DM", "BRK",  "IP",   "AO", "AYT", "EC",
                                       "EL", "GA",  "SB", "WILL", "WONT", "DO", "DONT"};
  // The table has no gaps, so the distance from SE is the index: 251 gives kNames[11], WILL.
  if (code >= telnet::kSe && code <= telnet::kDont) return kNames[code - telnet::kSe];
  return "IAC " + std::to_string(code);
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
