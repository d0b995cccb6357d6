#include "DemoRegister.h"

#include "sim/VirtualRegister.h"

namespace {
constexpr int kDemoTableVersion = 302;  // firmware 3.02, the version the default config answers
}

DemoRegister::DemoRegister() {
  sim::RegisterConfig config;
  // Firmware 3.02 keeps its number in memory: put the default number where it will be read.
  sim::VirtualRegister::PutKkmNumber(config, kDemoTableVersion, config.kkmNumber);
  register_ = std::make_unique<sim::VirtualRegister>(std::move(config));
}

DemoRegister::~DemoRegister() = default;

const std::string& DemoRegister::DevicePath() const { return register_->SlavePath(); }
