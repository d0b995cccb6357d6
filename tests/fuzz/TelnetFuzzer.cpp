// The Telnet decoder and the option negotiation on whatever a server might send: a suboption
// never outgrows its buffer, no more data comes out than went in, the client answers only with
// well-formed negotiations, accepts no option it does not want and never answers a request
// again once it has agreed to it; data sent in either mode decodes back as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/AnswerWait.h"
#include "net/ComPortOption.h"
#include "net/OptionNegotiator.h"
#include "net/TelnetCodes.h"
#include "net/TelnetDecoder.h"
#include "net/TelnetEncoder.h"

namespace {

using namespace rfc2217;

constexpr std::size_t kLimit = 16;  // small, so overlong suboptions are common

void CheckReply(const std::vector<std::uint8_t>& reply, std::uint8_t verb, std::uint8_t opt) {
  if (reply.empty()) return;
  if (reply.size() != 3 || reply[0] != telnet::kIac || reply[2] != opt) __builtin_trap();
  const bool aboutHim = verb == telnet::kWill || verb == telnet::kWont;
  const std::uint8_t r = reply[1];
  if (aboutHim && r != telnet::kDo && r != telnet::kDont) __builtin_trap();
  if (!aboutHim && r != telnet::kWill && r != telnet::kWont) __builtin_trap();
  if (r == telnet::kDo && opt != option::kBinary) __builtin_trap();
  if (r == telnet::kWill && opt != option::kBinary && opt != option::kComPort) __builtin_trap();
}

void DecodeAsServerStream(const std::uint8_t* data, std::size_t size) {
  TelnetDecoder decoder(kLimit);
  OptionNegotiator negotiator;
  negotiator.Start();
  AnswerWait wait;
  wait.Require(SetBaudRate(57600), Sentence("baud"));
  wait.Hope(SetControl(comport::kDtrOff));
  wait.Fence(SetDataSize(0));
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto event = decoder.Feed(data[i], out);
    if (!event) continue;
    if (event->payload.size() > kLimit || event->payload.size() > event->length) __builtin_trap();
    if (event->kind == TelnetEvent::Kind::Negotiation) {
      const std::vector<std::uint8_t> reply = negotiator.Receive(event->code, event->option);
      CheckReply(reply, event->code, event->option);
      // Agreed once, the same request again is not answered (RFC 1143: no loops).
      if (!reply.empty() && (reply[1] == telnet::kDo || reply[1] == telnet::kWill) &&
          !negotiator.Receive(event->code, event->option).empty())
        __builtin_trap();
      decoder.SetBinary(negotiator.Him(option::kBinary) == OptionNegotiator::State::Yes);
    } else if (event->kind == TelnetEvent::Kind::Suboption) {
      if (const auto answer = ParseComPortAnswer(event->payload)) {
        DescribeAnswer(*answer);
        wait.Offer(*answer);
      }
    }
  }
  if (out.size() > size) __builtin_trap();
  wait.Complete();
  wait.Failure();
  wait.Notes();
}

void RoundTrip(const std::uint8_t* data, std::size_t size, bool binary) {
  const std::vector<std::uint8_t> original(data, data + size);
  TelnetDecoder decoder;
  decoder.SetBinary(binary);
  std::vector<std::uint8_t> out;
  for (std::uint8_t b : EncodeData(original, binary))
    if (decoder.Feed(b, out)) __builtin_trap();  // data alone makes no event
  if (out != original) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeAsServerStream(data, size);
  RoundTrip(data, size, true);
  RoundTrip(data, size, false);
  return 0;
}
