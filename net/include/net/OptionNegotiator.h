// Telnet option negotiation by RFC 1143's rules (the "Q method", without its queue: this client
// never changes its mind about an option once it has asked). The client wants BINARY both ways
// and offers the COM-PORT-OPTION; it refuses every other option. A request for an option already
// in the state asked is not answered, so two sides cannot send each other answers for ever.
#pragma once

#include <cstdint>
#include <vector>

namespace rfc2217 {

class OptionNegotiator {
 public:
  enum class State { No, Yes, WantNo, WantYes };

  // The client's own requests, sent once at the start: WILL BINARY, DO BINARY, WILL COM-PORT.
  std::vector<std::uint8_t> Start();
  // The answer to the server's IAC <verb> <option> (none where RFC 1143 says to keep quiet).
  std::vector<std::uint8_t> Receive(std::uint8_t verb, std::uint8_t option);

  // Whether the client does `option` (its side) and the server does it (his side).
  State Us(std::uint8_t option) const { return us_[option]; }
  State Him(std::uint8_t option) const { return him_[option]; }
  // Every request of the client answered, one way or the other.
  bool Settled() const;

 private:
  State us_[256] = {};
  State him_[256] = {};
};

}  // namespace rfc2217
