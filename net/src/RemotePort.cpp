#include "net/RemotePort.h"

#include <algorithm>
#include <utility>

#include "net/NetError.h"
#include "net/TelnetCodes.h"
#include "net/TelnetEncoder.h"
#include "platform/Deadline.h"

namespace rfc2217 {

namespace {

constexpr std::size_t kReadChunk = 4096;
// The line's bytes kept unread, as a serial driver's receive buffer keeps them: the register's
// longest reply is far shorter. Bytes that come while it is full are discarded, as an overrun
// would lose them, and counted for the trace; a flooding server costs no more memory than this.
constexpr std::size_t kLineBuffer = 4096;
// How long a server that has not spoken yet is given to speak first.
constexpr std::chrono::milliseconds kOpeningWait{100};

// What a server said in plain text before it closed the connection, fit for one line.
std::string SaidText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (text.size() >= 200) break;
    if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The negotiations in a run of IAC <verb> <option> triples, for the trace.
std::vector<std::string> Negotiations(const std::vector<std::uint8_t>& wire) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + 2 < wire.size(); i += 3)
    lines.push_back(CommandName(wire[i + 1]) + " " + OptionName(wire[i + 2]));
  return lines;
}

// Keeps `wait` the batch the answers go to while it lives.
class Awaiting {
 public:
  Awaiting(AnswerWait*& slot, AnswerWait& wait) : slot_(slot) { slot_ = &wait; }
  ~Awaiting() { slot_ = nullptr; }
  Awaiting(const Awaiting&) = delete;
  Awaiting& operator=(const Awaiting&) = delete;

 private:
  AnswerWait*& slot_;
};

}  // namespace

RemotePort::RemotePort(const Endpoint& server, RemotePortOptions options)
    : options_(std::move(options)), connection_(server.host, server.port, options_.connectTimeout) {
  Trace("connected to " + connection_.Address());
  Negotiate();
}

void RemotePort::Trace(const std::string& line) const {
  if (options_.trace) options_.trace(line);
}

std::size_t RemotePort::SendWire(const std::vector<std::uint8_t>& wire, int timeoutMs) {
  if (lost_) throw *lost_;
  try {
    return SendAfterUnsent(wire, timeoutMs);
  } catch (const NetError& e) {
    ThrowLost(e);
  }
}

std::size_t RemotePort::SendAfterUnsent(const std::vector<std::uint8_t>& wire, int timeoutMs) {
  const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  if (!unsent_.empty()) {
    const std::size_t went = connection_.Write(unsent_, timeoutMs);
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(went));
  }
  std::size_t went = 0;
  if (unsent_.empty()) went = connection_.Write(wire, deadline.LeftMs());
  // A Telnet stream must stay whole: what did not go goes first the next time.
  unsent_.insert(unsent_.end(), wire.begin() + static_cast<std::ptrdiff_t>(went), wire.end());
  return went;
}

void RemotePort::Send(const std::vector<std::uint8_t>& wire) {
  const int timeoutMs = static_cast<int>(options_.answerTimeout.count());
  SendWire(wire, timeoutMs);
  if (!unsent_.empty())
    throw NetError(
        NetError::Kind::Lost,
        Sentence(N_("the device server took no data within {1} ms"), {std::to_string(timeoutMs)}),
        0, {}, connection_.Address());
}

void RemotePort::ThrowLost(const NetError& lost) {
  // A server that turns a client away (its port is another client's) says why in plain text and
  // closes before it answers any request: that text, read to its end, is all the data there is.
  if (lost.kind() == NetError::Kind::Lost && !served_) {
    try {
      for (;;) {
        const std::vector<std::uint8_t> bytes = connection_.Read(kReadChunk, 0);
        if (bytes.empty()) break;
        Take(bytes, false);
      }
    } catch (const NetError&) {
      // the end of what it sent
    }
    // Its words are the reason: whether the client learnt of the close by its end or by a reset
    // (its bytes unread there) adds nothing to them.
    const std::string said = SaidText(data_);
    if (!said.empty())
      lost_.emplace(NetError::Kind::InUse,
                    Sentence(N_("the device server closed the connection, saying \"{1}\" (is "
                                "another client using its port?)"),
                             {said}),
                    0, std::string(), lost.address());
  }
  if (!lost_) lost_.emplace(lost);
  throw *lost_;
}

bool RemotePort::Pump(int timeoutMs) {
  if (lost_) throw *lost_;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = connection_.Read(kReadChunk, timeoutMs);
  } catch (const NetError& e) {
    ThrowLost(e);
  }
  Take(bytes, true);
  return !bytes.empty();
}

void RemotePort::Take(const std::vector<std::uint8_t>& bytes, bool handle) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of data at once; what separates them byte by byte.
    const std::size_t run = decoder_.DataRun(bytes.data() + i, bytes.size() - i);
    const std::size_t room = kLineBuffer - std::min(kLineBuffer, data_.size());
    const std::size_t kept = std::min(run, room);
    data_.insert(data_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i + kept));
    discarded_ += run - kept;
    i += run;
    if (i == bytes.size()) break;
    const std::optional<TelnetEvent> event = decoder_.Feed(bytes[i++], data_);
    if (data_.size() > kLineBuffer) {
      data_.pop_back();
      ++discarded_;
    }
    if (event && handle) Handle(*event);
  }
}

void RemotePort::TraceDiscarded() {
  if (discarded_ == 0) return;
  Trace("rfc2217: " + std::to_string(discarded_) + (discarded_ == 1 ? " byte" : " bytes") +
        " of line data discarded: the " + std::to_string(kLineBuffer) +
        " bytes kept unread were full");
  discarded_ = 0;
}

void RemotePort::Handle(const TelnetEvent& event) {
  switch (event.kind) {
    case TelnetEvent::Kind::Negotiation: {
      Trace("telnet: received " + CommandName(event.code) + " " + OptionName(event.option));
      const std::vector<std::uint8_t> reply = negotiator_.Receive(event.code, event.option);
      for (const std::string& line : Negotiations(reply)) Trace("telnet: sent " + line);
      if (held_) {
        held_->insert(held_->end(), reply.begin(), reply.end());
      } else if (!reply.empty()) {
        Send(reply);
      }
      decoder_.SetBinary(negotiator_.Him(option::kBinary) == OptionNegotiator::State::Yes);
      break;
    }
    case TelnetEvent::Kind::Suboption: {
      const auto answer =
          event.option == option::kComPort ? ParseComPortAnswer(event.payload) : std::nullopt;
      if (!answer) {
        Trace("telnet: ignored a suboption of " + OptionName(event.option));
      } else if (awaiting_ != nullptr && awaiting_->Offer(*answer)) {
        Trace("rfc2217: answer " + DescribeAnswer(*answer));
        served_ = true;
        // What came before the server's purge is gone from its buffers: so too from this one.
        if (answer->command == comport::kPurgeData && !answer->value.empty() &&
            (answer->value[0] & comport::kPurgeReceive) != 0)
          data_.clear();
      } else {
        Trace("rfc2217: received " + DescribeAnswer(*answer));
      }
      break;
    }
    case TelnetEvent::Kind::SuboptionDropped:
      Trace("telnet: dropped a suboption of " + OptionName(event.option) + " (" +
            std::to_string(event.length) + (event.length == 1 ? " byte, over " : " bytes, over ") +
            std::to_string(TelnetDecoder::kSuboptionLimit) + " or cut short)");
      break;
    case TelnetEvent::Kind::Command:
      Trace("telnet: received " + CommandName(event.code));
      break;
  }
}

void RemotePort::Negotiate() {
  // A server speaks first as a rule (ser2net at once): the client answers its first bytes at once,
  // its own requests with the answers, and waits for no pause after them. A server that turns the
  // client away writes its reason right after its negotiation; the acknowledgement of what came
  // lets that reason go before the client's bytes arrive, so it is on its way before the reset
  // those unread bytes make of the server's close.
  held_.emplace();
  Pump(static_cast<int>(std::min(kOpeningWait, options_.answerTimeout).count()));
  std::vector<std::uint8_t> start = *held_;
  held_.reset();
  const std::vector<std::uint8_t> requests = negotiator_.Start();
  for (const std::string& line : Negotiations(requests)) Trace("telnet: sent " + line);
  start.insert(start.end(), requests.begin(), requests.end());
  Send(start);
  const Deadline deadline(options_.answerTimeout);
  while (!negotiator_.Settled() && !deadline.Passed()) Pump(deadline.LeftMs());
  TraceDiscarded();
  const std::string address = connection_.Address();
  if (!negotiator_.Settled())
    throw NetError(NetError::Kind::Negotiation,
                   Sentence(N_("the device server did not answer the Telnet negotiation within "
                               "{1} ms"),
                            {std::to_string(options_.answerTimeout.count())}),
                   0, {}, address);
  using State = OptionNegotiator::State;
  if (negotiator_.Us(option::kComPort) != State::Yes)
    throw NetError(
        NetError::Kind::Negotiation,
        Sentence(N_("the device server refused the COM-PORT-OPTION (is RFC 2217 enabled on "
                    "its port?)")),
        0, {}, address);
  if (negotiator_.Us(option::kBinary) != State::Yes ||
      negotiator_.Him(option::kBinary) != State::Yes)
    throw NetError(NetError::Kind::Negotiation,
                   Sentence(N_("the device server refused BINARY transmission")), 0, {}, address);
}

void RemotePort::Await(AnswerWait& wait) {
  const Awaiting awaiting(awaiting_, wait);
  std::vector<std::uint8_t> wire;
  for (const ComPortRequest& request : wait.Requests()) {
    Trace("rfc2217: sent " + DescribeRequest(request));
    const std::vector<std::uint8_t> bytes = EncodeSuboption(option::kComPort, request.Payload());
    wire.insert(wire.end(), bytes.begin(), bytes.end());
  }
  Send(wire);
  const Deadline deadline(options_.answerTimeout);
  while (!wait.Complete() && !deadline.Passed()) Pump(deadline.LeftMs());
  TraceDiscarded();
  const Sentence failure = wait.Failure();
  if (!failure.empty()) {
    Trace("rfc2217: " + English(failure));
    throw NetError(NetError::Kind::NotConfirmed, failure, 0, {}, connection_.Address());
  }
}

std::vector<std::string> RemotePort::SetLine(std::uint32_t baud) {
  AnswerWait wait;
  // RFC 2217's own order for the settings; the modem lines after them, then the fence.
  wait.Require(SetBaudRate(baud),
               Sentence(N_("the device server did not confirm {1} baud"), {std::to_string(baud)}));
  wait.Require(SetDataSize(8), Sentence(N_("the device server did not confirm 8 data bits")));
  wait.Require(SetParity(comport::kParityNone),
               Sentence(N_("the device server did not confirm no parity")));
  wait.Require(SetStopSize(comport::kStopOne),
               Sentence(N_("the device server did not confirm one stop bit")));
  wait.Require(SetControl(comport::kNoFlowControl),
               Sentence(N_("the device server did not confirm no flow control")));
  wait.Hope(SetControl(comport::kDtrOff));
  wait.Hope(SetControl(comport::kRtsOff));
  wait.Fence(SetDataSize(0));  // a query of the data size
  Await(wait);
  const std::vector<std::string> notes = wait.Notes();
  for (const std::string& note : notes) Trace("rfc2217: note: " + note);
  return notes;
}

void RemotePort::Purge(std::uint8_t which) {
  AnswerWait wait;
  wait.Require(PurgeData(which), Sentence(N_("the device server did not confirm the purge")));
  Await(wait);
}

std::vector<std::uint8_t> RemotePort::Read(std::size_t max, int timeoutMs) {
  const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  while (data_.empty()) {
    Pump(deadline.LeftMs());
    if (data_.empty() && deadline.Passed()) return {};
  }
  const auto count = static_cast<std::ptrdiff_t>(std::min(max, data_.size()));
  std::vector<std::uint8_t> bytes(data_.begin(), data_.begin() + count);
  data_.erase(data_.begin(), data_.begin() + count);
  return bytes;
}

std::size_t RemotePort::Write(const std::vector<std::uint8_t>& bytes, int timeoutMs) {
  const bool binary = negotiator_.Us(option::kBinary) == OptionNegotiator::State::Yes;
  const std::vector<std::uint8_t> wire = EncodeData(bytes, binary);
  std::size_t wireLeft = SendWire(wire, timeoutMs);
  if (wireLeft == wire.size()) return bytes.size();
  // The data bytes whose whole encoding went.
  std::size_t count = 0;
  for (std::uint8_t b : bytes) {
    const std::size_t size = EncodeData({b}, binary).size();
    if (size > wireLeft) break;
    wireLeft -= size;
    ++count;
  }
  return count;
}

}  // namespace rfc2217
