// A virtual register on an in-process line and a device object talking to it at 9600 baud: the
// device layer's exchanges with no pseudo-terminal and no thread.
#pragma once

#include <memory>
#include <vector>

#include "sim/RegisterPeer.h"
#include "device/Velbo.h"
#include "serial/InProcessLine.h"
#include "serial/MiniCom.h"
#include "sim/InProcessRegister.h"

struct RegisterBench {
  explicit RegisterBench(sim::RegisterConfig config) : reg(std::move(config)), peer(reg) {
    com.OpenLine(std::make_unique<InProcessLine>(peer));
    device.SetPort(&com);
    device.SetupPort(9600);
  }
  // The request frames the register has seen, in order.
  std::vector<std::vector<std::uint8_t>> Sent() const {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& f : reg.Requests()) frames.push_back(f.bytes);
    return frames;
  }

  sim::InProcessRegister reg;
  RegisterPeer peer;
  CMiniCom com;
  CVelbo device;
};
