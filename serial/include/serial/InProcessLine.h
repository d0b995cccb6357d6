// A line served in the same process, as a loop device is: writes go to a peer, reads take what the
// peer sends back, with no device, no thread and no waiting. For tests and fuzzing: what goes on
// the wire is exactly what the system's port would carry.
#pragma once

#include "serial/LinePeer.h"
#include "serial/SerialLine.h"

class InProcessLine : public SerialLine {
 public:
  // `peer` is not owned and outlives the line. The line starts at 9600 baud, 8N1, no time-outs.
  explicit InProcessLine(LinePeer& peer);

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& done) override;
  bool Write(const void* data, std::uint32_t count, std::uint32_t& done) override;
  bool GetState(DCB& dcb) override;
  bool SetState(DCB& dcb) override;
  bool GetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool SetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool Purge(std::uint32_t flags) override;
  // The line-signal functions (SETXOFF .. CLRBREAK); any other fails as the system's call does.
  bool Escape(std::uint32_t func) override;
  // Counts none, as a pseudo-terminal does not.
  bool LineErrors(std::uint32_t& errors) override;

 private:
  LinePeer& peer_;
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
};
