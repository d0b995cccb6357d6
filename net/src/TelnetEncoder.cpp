/*
 * Frames bytes for a Telnet stream; suboption payloads go through the same escaping as plain data.
 */
#include "net/TelnetEncoder.h"

#include "net/TelnetCodes.h"

namespace rfc2217 {

std::vector<std::uint8_t> EncodeData(const std::vector<std::uint8_t>& data, bool binary) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + data.size() / 8 + 1);
  for (std::uint8_t b : data) {
    out.push_back(b);
    // Doubled, because a lone IAC would start a command.
    if (b == telnet::kIac) out.push_back(telnet::kIac);
    // Outside binary mode, CR LF leaves as CR NUL LF.
    if (b == telnet::kCr && !binary) out.push_back(telnet::kNul);
  }
  return out;
}

std::vector<std::uint8_t> EncodeNegotiation(std::uint8_t verb, std::uint8_t option) {
  return {telnet::kIac, verb, option};
}

std::vector<std::uint8_t> EncodeSuboption(std::uint8_t option,
                                          const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> out{telnet::kIac, telnet::kSb, option};
  // Binary, so CR gains no NUL; IAC SE inside the payload becomes IAC IAC SE and cannot end the
  // suboption early.
  const std::vector<std::uint8_t> body = EncodeData(payload, true);
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(telnet::kIac);
  out.push_back(telnet::kSe);
  return out;
}

}  // namespace rfc2217
