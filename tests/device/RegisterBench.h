// A virtual register on a pseudo-terminal and a device object talking to it at 9600 baud.
#pragma once

#include <vector>

#include "device/Velbo.h"
#include "serial/MiniCom.h"
#include "sim/VirtualRegister.h"

struct RegisterBench {
  explicit RegisterBench(sim::RegisterConfig config) : reg(std::move(config)) {
    com.OpenName(reg.SlavePath());
    device.SetPort(&com);
    device.SetupPort(9600);
  }
  // The request frames the register has seen, in order.
  std::vector<std::vector<std::uint8_t>> Sent() const {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& f : reg.Requests()) frames.push_back(f.bytes);
    return frames;
  }

  sim::VirtualRegister reg;
  CMiniCom com;
  CVelbo device;
};
