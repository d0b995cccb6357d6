#include "net/OptionNegotiator.h"

#include "net/TelnetCodes.h"
#include "net/TelnetEncoder.h"

namespace rfc2217 {

namespace {

using State = OptionNegotiator::State;

// What the client agrees to: BINARY either way, the COM-PORT-OPTION on its own side only (the
// server is the one that takes the commands).
bool WeWill(std::uint8_t option) { return option == option::kBinary || option == option::kComPort; }
bool HeMay(std::uint8_t option) { return option == option::kBinary; }

// One side of one option, as RFC 1143 moves it on a WILL/DO (`yes`) or a WONT/DONT. `agree`
// whether this side wants the option; `accept` and `refuse` the verbs that answer.
std::vector<std::uint8_t> Step(State& state, bool yes, bool agree, std::uint8_t option,
                               std::uint8_t accept, std::uint8_t refuse) {
  switch (state) {
    case State::No:
      if (!yes) return {};
      if (!agree) return EncodeNegotiation(refuse, option);
      state = State::Yes;
      return EncodeNegotiation(accept, option);
    case State::Yes:
      if (yes) return {};
      state = State::No;
      return EncodeNegotiation(refuse, option);
    case State::WantNo:
      // Our refusal answered, by agreement or (against the rules) by an enabling request: no
      // is taken either way, since the answer to a refusal cannot be a request.
      state = State::No;
      return {};
    case State::WantYes:
      state = yes ? State::Yes : State::No;
      return {};
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> OptionNegotiator::Start() {
  std::vector<std::uint8_t> out;
  const auto ask = [&out](State& state, std::uint8_t verb, std::uint8_t option) {
    if (state != State::No) return;
    state = State::WantYes;
    const std::vector<std::uint8_t> bytes = EncodeNegotiation(verb, option);
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  ask(us_[option::kBinary], telnet::kWill, option::kBinary);
  ask(him_[option::kBinary], telnet::kDo, option::kBinary);
  ask(us_[option::kComPort], telnet::kWill, option::kComPort);
  return out;
}

std::vector<std::uint8_t> OptionNegotiator::Receive(std::uint8_t verb, std::uint8_t option) {
  switch (verb) {
    case telnet::kWill:
    case telnet::kWont:
      return Step(him_[option], verb == telnet::kWill, HeMay(option), option, telnet::kDo,
                  telnet::kDont);
    case telnet::kDo:
    case telnet::kDont:
      return Step(us_[option], verb == telnet::kDo, WeWill(option), option, telnet::kWill,
                  telnet::kWont);
    default:
      return {};
  }
}

bool OptionNegotiator::Settled() const {
  for (int option = 0; option < 256; ++option)
    if (us_[option] == State::WantYes || us_[option] == State::WantNo ||
        him_[option] == State::WantYes || him_[option] == State::WantNo)
      return false;
  return true;
}

}  // namespace rfc2217
