// The system's serial port as a line: each call is the system's own serial call on its handle.
#pragma once

#include <string>

#include "serial/KeptLine.h"
#include "serial/SerialLine.h"

class SystemPort : public SerialLine {
 public:
  // A port with no device yet: made before the open, so that nothing can fail between the open
  // and the port that puts the line back and closes it.
  SystemPort() = default;
  // Puts back the line's settings from before the open (serial/KeptLine.h), then closes the device.
  ~SystemPort() override;
  SystemPort(const SystemPort&) = delete;
  SystemPort& operator=(const SystemPort&) = delete;

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& done) override;
  bool Write(const void* data, std::uint32_t count, std::uint32_t& done) override;
  bool GetState(DCB& dcb) override;
  bool SetState(DCB& dcb) override;
  bool GetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool SetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool Purge(std::uint32_t flags) override;
  bool Escape(std::uint32_t func) override;
  bool LineErrors(std::uint32_t& errors) override;
  HANDLE Handle() const override { return handle_; }

  // Opens a device by its system name (\\.\COM3, /dev/ttyUSB0) for reading and writing, alone
  // and synchronous, once, and keeps what its line held. False when it fails, with the reason in
  // the last error.
  bool Open(const std::string& deviceName);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  KeptLine kept_;
};
