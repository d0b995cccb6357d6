// A serial line behind a device server, under CMiniCom as the system's port is: the line set-up
// as COM-PORT-OPTION requests, the purge as PURGE-DATA, and reads that honour the time-outs set
// last as the local port's do. A failure gives false with an error number, as the system's calls
// do, and keeps the device server's reason in words for CMiniCom to carry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/RemotePort.h"
#include "serial/SerialLine.h"

namespace rfc2217 {

class RemoteLine : public SerialLine {
 public:
  // Connects to the server, negotiates and asks for the line GetState gives at the start. Throws
  // EMiniCom (the open's code) with the reason and the address tried when there is no usable
  // connection: no address for the name, refused, no answer within the connect time-out, the port
  // in use by another client.
  RemoteLine(const Endpoint& server, RemotePortOptions options);

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& done) override;
  bool Write(const void* data, std::uint32_t count, std::uint32_t& done) override;
  // What was set last; at the start 9600 baud, 8N1, no flow control, DTR and RTS off.
  bool GetState(DCB& dcb) override;
  // The speed goes to the server; the rest can only be 8N1 without flow control, DTR and RTS off
  // (anything else fails with ERROR_INVALID_PARAMETER and sends nothing).
  bool SetState(DCB& dcb) override;
  bool GetTimeouts(COMMTIMEOUTS& timeouts) override;
  // As the local port's: an interval of MAXDWORD (return at once) is refused.
  bool SetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool Purge(std::uint32_t flags) override;
  // CLRDTR and CLRRTS: the line set-up keeps both off already; any other fails.
  bool Escape(std::uint32_t func) override;
  // The server's line errors are not asked for: false.
  bool LineErrors(std::uint32_t& errors) override;
  Sentence FailureReason() const override { return failure_; }

 private:
  // Gives false with `error` as the last error and `reason` as the failure's words.
  bool Fail(std::uint32_t error, Sentence reason);
  bool Fail(const NetError& error);

  // The set-up asked at the open, until the first SetState takes it: whether it is still to be
  // taken, and how it failed when the server did not confirm it. Made before port_, which fills it.
  bool opening_ = true;
  std::optional<NetError> openingSetUp_;
  std::unique_ptr<RemotePort> port_;
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
  Sentence failure_;
};

}  // namespace rfc2217
