// The Telnet bytes this client speaks (RFC 854, 855), and the options it knows by number.
#pragma once

#include <cstdint>
#include <string>

namespace rfc2217 {

namespace telnet {
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kNop = 241;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;
}  // namespace telnet

namespace option {
constexpr std::uint8_t kBinary = 0;      // RFC 856
constexpr std::uint8_t kEcho = 1;        // RFC 857
constexpr std::uint8_t kSuppressGa = 3;  // RFC 858
constexpr std::uint8_t kComPort = 44;    // RFC 2217
}  // namespace option

// A command byte after IAC by its name ("NOP", "GA", "WILL", ...); "IAC 17" for one that has none.
std::string CommandName(std::uint8_t code);
// "BINARY", "COM-PORT-OPTION", ... or the option's number.
std::string OptionName(std::uint8_t option);

}  // namespace rfc2217
