// One open line under CMiniCom: what each of its operations asks of the line, and nothing more.
// A line is the system's serial port (SystemPort.h), one served in the same process
// (InProcessLine.h), or any other transport that can carry the same calls.
// As with the system's serial calls, a call that fails gives false with the reason in the calling
// thread's last error (SetLastError), so CMiniCom reports every line alike; reads and writes give
// the count moved even when they fail. Closing is the line's destruction.
#pragma once

#include <cstdint>
#include <string>

#include "text/Sentence.h"
#include "winapi.h"

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // One read of up to `count` bytes, waiting as the time-outs set last allow; `done` is how many
  // came. Bytes that do not come in time are not a failure.
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t& done) = 0;
  virtual bool Write(const void* data, std::uint32_t count, std::uint32_t& done) = 0;
  virtual bool GetState(DCB& dcb) = 0;
  virtual bool SetState(DCB& dcb) = 0;
  virtual bool GetTimeouts(COMMTIMEOUTS& timeouts) = 0;
  virtual bool SetTimeouts(COMMTIMEOUTS& timeouts) = 0;
  virtual bool Purge(std::uint32_t flags) = 0;
  virtual bool Escape(std::uint32_t func) = 0;
  // The line errors since the last call (CE_FRAME, ...); false when the line keeps no count.
  virtual bool LineErrors(std::uint32_t& errors) = 0;

  // The last failed call's reason in a technician's words, where the line has words of its own
  // beyond the system's error number (a device server's: "the device server did not confirm 57600
  // baud"); empty for the system's port. Asked right after a call failed.
  virtual Sentence FailureReason() const { return Sentence(); }

  // The system's handle of the device, for whoever needs the device itself; INVALID_HANDLE_VALUE
  // for a line that is no device of this system.
  virtual HANDLE Handle() const { return INVALID_HANDLE_VALUE; }
};
