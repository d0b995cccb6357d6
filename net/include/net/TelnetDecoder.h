// What arrives from the server, taken apart one byte at a time: data bytes (0xFF undoubled, and
// outside BINARY mode the NUL after a CR removed), negotiations, suboptions and other commands.
// A suboption is kept in a buffer of fixed size: a longer one is dropped whole and reported, so no
// input leads the decoder past its buffer; bytes split anywhere across reads decode the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rfc2217 {

struct TelnetEvent {
  enum class Kind {
    Negotiation,       // IAC WILL/WONT/DO/DONT option: `code` the verb
    Suboption,         // IAC SB option payload IAC SE: `payload` undoubled
    SuboptionDropped,  // a suboption longer than the buffer, or cut by a stray command
    Command,           // IAC and any other command byte (NOP, GA, ...): `code`
  };
  Kind kind = Kind::Command;
  std::uint8_t code = 0;
  std::uint8_t option = 0;
  std::vector<std::uint8_t> payload;
  std::size_t length = 0;  // for a dropped suboption: the payload bytes it had reached
};

class TelnetDecoder {
 public:
  static constexpr std::size_t kSuboptionLimit = 256;

  explicit TelnetDecoder(std::size_t suboptionLimit = kSuboptionLimit);

  // Takes one byte from the wire: a data byte is appended to `data`; an event that ends with this
  // byte is given back.
  std::optional<TelnetEvent> Feed(std::uint8_t byte, std::vector<std::uint8_t>& data);
  // How many of `bytes` from the first on Feed would take as data as they are, one by one:
  // none unless between commands; up to an IAC, or outside BINARY mode a CR. The caller takes
  // them itself and feeds the rest: a flood of data costs no call a byte.
  std::size_t DataRun(const std::uint8_t* bytes, std::size_t count) const;
  // Whether the server sends in BINARY mode (RFC 856): then a CR's next byte is data as it is.
  void SetBinary(bool binary) { binary_ = binary; }

 private:
  enum class State { Data, Cr, Iac, Verb, SbOption, SbData, SbIac };

  std::optional<TelnetEvent> Command(std::uint8_t byte, std::vector<std::uint8_t>& data);
  std::optional<TelnetEvent> EndSuboption();
  void Keep(std::uint8_t byte);

  std::size_t limit_;
  bool binary_ = false;
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::uint8_t option_ = 0;
  std::vector<std::uint8_t> suboption_;
  std::size_t suboptionLength_ = 0;  // counts on past the limit, to say how long it was
};

}  // namespace rfc2217
