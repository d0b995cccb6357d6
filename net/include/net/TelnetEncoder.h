// What the client sends, in Telnet's form: data with 0xFF doubled, commands, suboptions.
#pragma once

#include <cstdint>
#include <vector>

namespace rfc2217 {

// Data bytes as they go on the wire: each 0xFF doubled, and outside BINARY mode each CR followed
// by NUL (RFC 854), so a lone CR reaches the other side as itself.
std::vector<std::uint8_t> EncodeData(const std::vector<std::uint8_t>& data, bool binary);
// IAC WILL/WONT/DO/DONT <option>.
std::vector<std::uint8_t> EncodeNegotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB <option> <payload, 0xFF doubled> IAC SE.
std::vector<std::uint8_t> EncodeSuboption(std::uint8_t option,
                                          const std::vector<std::uint8_t>& payload);

}  // namespace rfc2217
