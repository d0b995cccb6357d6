#include "net/TelnetDecoder.h"

#include "net/TelnetCodes.h"

namespace rfc2217 {

TelnetDecoder::TelnetDecoder(std::size_t suboptionLimit) : limit_(suboptionLimit) {
  suboption_.reserve(limit_);
}

std::size_t TelnetDecoder::DataRun(const std::uint8_t* bytes, std::size_t count) const {
  if (state_ != State::Data) return 0;
  std::size_t run = 0;
  while (run < count && bytes[run] != telnet::kIac && (binary_ || bytes[run] != telnet::kCr)) ++run;
  return run;
}

std::optional<TelnetEvent> TelnetDecoder::Feed(std::uint8_t byte, std::vector<std::uint8_t>& data) {
  switch (state_) {
    case State::Cr:
      state_ = State::Data;
      if (byte == telnet::kNul) return std::nullopt;  // CR NUL is a lone CR
      [[fallthrough]];
    case State::Data:
      if (byte == telnet::kIac) {
        state_ = State::Iac;
      } else {
        data.push_back(byte);
        if (byte == telnet::kCr && !binary_) state_ = State::Cr;
      }
      return std::nullopt;
    case State::Iac:
      return Command(byte, data);
    case State::Verb:
      state_ = State::Data;
      return TelnetEvent{TelnetEvent::Kind::Negotiation, verb_, byte, {}, 0};
    case State::SbOption:
      option_ = byte;
      suboption_.clear();
      suboptionLength_ = 0;
      state_ = State::SbData;
      return std::nullopt;
    case State::SbData:
      if (byte == telnet::kIac) {
        state_ = State::SbIac;
      } else {
        Keep(byte);
      }
      return std::nullopt;
    case State::SbIac:
      if (byte == telnet::kIac) {
        Keep(byte);
        state_ = State::SbData;
        return std::nullopt;
      }
      if (byte == telnet::kSe) {
        state_ = State::Data;
        return EndSuboption();
      }
      // Any other command inside a suboption means its IAC SE never comes: the suboption is
      // dropped and the byte taken as the command it is (a one-byte command such as NOP is not
      // reported beside the drop; a negotiation comes with the next byte).
      {
        TelnetEvent dropped{TelnetEvent::Kind::SuboptionDropped, 0, option_, {}, suboptionLength_};
        suboption_.clear();
        Command(byte, data);
        return dropped;
      }
  }
  return std::nullopt;
}

std::optional<TelnetEvent> TelnetDecoder::Command(std::uint8_t byte,
                                                  std::vector<std::uint8_t>& data) {
  state_ = State::Data;
  switch (byte) {
    case telnet::kIac:
      data.push_back(byte);
      return std::nullopt;
    case telnet::kWill:
    case telnet::kWont:
    case telnet::kDo:
    case telnet::kDont:
      verb_ = byte;
      state_ = State::Verb;
      return std::nullopt;
    case telnet::kSb:
      state_ = State::SbOption;
      return std::nullopt;
    default:  // NOP, GA, a stray SE, ...: nothing for the data
      return TelnetEvent{TelnetEvent::Kind::Command, byte, 0, {}, 0};
  }
}

void TelnetDecoder::Keep(std::uint8_t byte) {
  ++suboptionLength_;
  if (suboption_.size() < limit_) suboption_.push_back(byte);
}

std::optional<TelnetEvent> TelnetDecoder::EndSuboption() {
  if (suboptionLength_ > limit_) {
    suboption_.clear();
    return TelnetEvent{TelnetEvent::Kind::SuboptionDropped, 0, option_, {}, suboptionLength_};
  }
  TelnetEvent event{TelnetEvent::Kind::Suboption, 0, option_, suboption_, suboptionLength_};
  suboption_.clear();
  return event;
}

}  // namespace rfc2217
