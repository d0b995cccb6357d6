#include "DemoRegister.h"

#include <exception>
#include <string>
#include <utility>

#include "Messages.h"
#include "serial/InProcessLine.h"
#include "sim/InProcessRegister.h"
#include "sim/RegisterPeer.h"
#include "sim/VirtualRegister.h"

namespace {

constexpr int kDemoTableVersion = 302;  // firmware 3.02, the version the default config answers
// The name the register shows in this process: no device of the system's has it.
constexpr char kInProcessName[] = "demo";

sim::RegisterConfig DemoConfig() {
  sim::RegisterConfig config;
  // Firmware 3.02 keeps its number in memory: put the default number where it will be read.
  sim::VirtualRegister::PutKkmNumber(config, kDemoTableVersion, config.kkmNumber);
  return config;
}

}  // namespace

struct DemoRegister::Impl {
#ifndef _WIN32
  std::unique_ptr<sim::VirtualRegister> onTerminal;
#endif
  std::unique_ptr<sim::InProcessRegister> inProcess;
  std::unique_ptr<RegisterPeer> peer;
};

DemoRegister::DemoRegister() : impl_(std::make_unique<Impl>()) {
  const sim::RegisterConfig config = DemoConfig();
#ifndef _WIN32
  try {
    impl_->onTerminal = std::make_unique<sim::VirtualRegister>(config);
    return;
  } catch (const std::exception&) {
    // No pseudo-terminal to be had: the register answers in this process instead.
  }
#endif
  impl_->inProcess = std::make_unique<sim::InProcessRegister>(config);
  impl_->peer = std::make_unique<RegisterPeer>(*impl_->inProcess);
}

DemoRegister::~DemoRegister() = default;

PortToCheck DemoRegister::Port() {
#ifndef _WIN32
  if (impl_->onTerminal) {
    const std::string& path = impl_->onTerminal->SlavePath();
    PortToCheck port = NamedPort(path);
    port.note = Fill(tr("demo register on {1}"), {path});
    return port;
  }
#endif
  PortToCheck port = OpenLinePort(kInProcessName, std::make_unique<InProcessLine>(*impl_->peer));
  port.note = tr("demo register in this process, on a line of its own (no pseudo-terminal here)");
  return port;
}
