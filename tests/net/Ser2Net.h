// Debian's ser2net as the device server, on 127.0.0.1 only, with RFC 2217 on its accepter and a
// pseudo-terminal as its serial device: one YAML configuration of its own each time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

class Ser2Net {
 public:
  // Starts it in front of `device` and waits until it listens; throws when it does not.
  explicit Ser2Net(const std::string& device);

  std::uint16_t Port() const { return port_; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  // Ends it at once (SIGKILL), as a crash or a pulled cable would.
  void Kill();

 private:
  TempDir dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};
