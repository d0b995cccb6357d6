// The system's serial port as a line: each call is the system's own serial call on its handle.
#pragma once

#include <memory>
#include <string>

#include "serial/SerialLine.h"

class SystemPort : public SerialLine {
 public:
  // Opens a device by its system name (\\.\COM3, /dev/ttyUSB0) for reading and writing, alone
  // and synchronous. Nothing when it fails, with the reason in the last error.
  static std::unique_ptr<SystemPort> Open(const std::string& deviceName);

  explicit SystemPort(HANDLE handle);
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

 private:
  HANDLE handle_;
};
