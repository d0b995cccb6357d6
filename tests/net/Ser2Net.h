// Debian's ser2net as the device server, on 127.0.0.1 only, with RFC 2217 on its accepters and
// pseudo-terminals as its serial devices: one YAML configuration of its own each time, one TCP
// port a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

class Ser2Net {
 public:
  // Starts it in front of `device` (or each of `devices`) and waits until it listens; throws when
  // it does not.
  explicit Ser2Net(const std::string& device);
  explicit Ser2Net(const std::vector<std::string>& devices);

  // The first device's port and URL, or device i's.
  std::uint16_t Port(std::size_t i = 0) const { return ports_.at(i); }
  std::string Url(std::size_t i = 0) const {
    return "rfc2217://127.0.0.1:" + std::to_string(Port(i));
  }
  // Ends it at once (SIGKILL), as a crash or a pulled cable would.
  void Kill();

 private:
  TempDir dir_;
  std::vector<std::uint16_t> ports_;
  std::unique_ptr<ChildProcess> process_;
};
