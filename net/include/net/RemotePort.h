// A serial port behind a device server (RFC 2217): the connection, the Telnet negotiation, the
// line set-up as COM-PORT-OPTION requests with their answers awaited, and the line's data in both
// directions. What the server says on the way is given to a trace hook as readable lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/AnswerWait.h"
#include "net/NetError.h"
#include "net/OptionNegotiator.h"
#include "net/Rfc2217Url.h"
#include "net/TcpConnection.h"
#include "net/TelnetDecoder.h"

namespace rfc2217 {

using TraceHook = std::function<void(const std::string& line)>;

struct RemotePortOptions {
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  // How long the server has to answer the negotiation, a line set-up or a purge.
  std::chrono::milliseconds answerTimeout{1000};
  TraceHook trace;  // may be empty
};

class RemotePort {
 public:
  // Connects and negotiates BINARY both ways and the COM-PORT-OPTION. Throws NetError.
  RemotePort(const Endpoint& server, RemotePortOptions options);

  // Sets the line up as a local port is: `baud`, 8 data bits, no parity, one stop bit, no flow
  // control, DTR and RTS off. Throws NetError NotConfirmed when the server does not confirm a
  // setting as asked; gives the notes on the modem lines the server ignored.
  std::vector<std::string> SetLine(std::uint32_t baud);
  // Empties the server's buffers (PURGE-DATA; `which` comport::kPurgeReceive, kPurgeTransmit or
  // kPurgeBoth), and with its receive buffer the line data received before its answer. Throws
  // NetError NotConfirmed.
  void Purge(std::uint8_t which = comport::kPurgeBoth);

  // The line's bytes that arrive within `timeoutMs`, at most `max`, without waiting for more once
  // some came; none when the time passed. Throws NetError Lost.
  std::vector<std::uint8_t> Read(std::size_t max, int timeoutMs);
  // Sends the line's bytes; gives how many went within `timeoutMs`. Throws NetError Lost.
  std::size_t Write(const std::vector<std::uint8_t>& bytes, int timeoutMs);

  const std::string& Address() const { return connection_.Address(); }

 private:
  void Trace(const std::string& line) const;
  // Sends Telnet's own bytes (negotiations, requests) after any data still unsent.
  void Send(const std::vector<std::uint8_t>& wire);
  // Sends wire bytes within `timeoutMs`, keeping what did not go for the next send; gives how
  // many of `wire` went.
  std::size_t SendWire(const std::vector<std::uint8_t>& wire, int timeoutMs);
  std::size_t SendAfterUnsent(const std::vector<std::uint8_t>& wire, int timeoutMs);
  // Throws `lost` as it is, or as the server's refusal when it said why before it closed; and
  // so again at every later call.
  [[noreturn]] void ThrowLost(const NetError& lost);
  // Reads from the connection once (waiting at most `timeoutMs`) and handles what came; whether
  // anything came.
  bool Pump(int timeoutMs);
  // Decodes the bytes that came, and handles the events in them where `handle`; line data goes to
  // the buffer while it has room.
  void Take(const std::vector<std::uint8_t>& bytes, bool handle);
  // Says in the trace how many bytes of line data found the buffer full since it was last said.
  void TraceDiscarded();
  void Handle(const TelnetEvent& event);
  void Negotiate();
  // Sends the batch's requests, then waits until their answers are in or the answer time-out
  // passes; throws NetError NotConfirmed with the batch's failure.
  void Await(AnswerWait& wait);

  RemotePortOptions options_;
  TcpConnection connection_;
  TelnetDecoder decoder_;
  OptionNegotiator negotiator_;
  std::vector<std::uint8_t> data_;    // the line's bytes received and not yet read
  std::size_t discarded_ = 0;         // line bytes that found data_ full, not yet traced
  std::vector<std::uint8_t> unsent_;  // wire bytes a timed-out write left, sent before the next
  bool served_ = false;               // the server has answered a COM-PORT-OPTION request
  std::optional<NetError> lost_;      // once lost, every call says so again
  // While the server's first bytes are handled: the answers to its requests, sent with the
  // client's own.
  std::optional<std::vector<std::uint8_t>> held_;
  AnswerWait* awaiting_ = nullptr;  // the batch whose answers are being collected
};

}  // namespace rfc2217
