// The in-process virtual register as the far end of an in-process line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/LinePeer.h"
#include "sim/InProcessRegister.h"

// Passes each LinePeer call straight to an in-process register and keeps no state of its own. The
// register is only referred to, so its owner must keep it alive while the peer is in use.
class RegisterPeer : public LinePeer {
 public:
  explicit RegisterPeer(sim::InProcessRegister& reg) : reg_(reg) {}

  void Receive(const std::vector<std::uint8_t>& bytes, std::uint32_t baud) override {
    reg_.Receive(bytes, baud);
  }
  std::vector<std::uint8_t> Send(std::size_t max, std::uint32_t totalMs,
                                 std::uint32_t intervalMs) override {
    return reg_.Send(max, totalMs, intervalMs);
  }
  void Discard() override { reg_.Discard(); }

 private:
  sim::InProcessRegister& reg_;
};
