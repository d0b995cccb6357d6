#include "Ser2Net.h"

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "LoopbackPort.h"

namespace {
const char kSer2Net[] = "/usr/sbin/ser2net";
}

Ser2Net::Ser2Net(const std::string& device) : port_(FreeLoopbackPort()) {
  const std::string config = dir_.File("ser2net.yaml");
  std::ofstream(config) << "connection: &register\n"
                        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port_ << "\n"
                        << "  connector: serialdev," << device << ",9600n81,local\n";
  ProgramSetup setup;
  setup.timeout = std::chrono::minutes(10);
  // -n: in the foreground; -u: no UUCP lock files; -P: its pid file in the scratch directory.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{kSer2Net, "-n", "-u", "-c", config, "-P", dir_.File("pid")}, setup);
  if (!WaitListening(port_, std::chrono::seconds(5)))
    throw std::runtime_error(std::string(kSer2Net) +
                             " did not listen on 127.0.0.1:" + std::to_string(port_));
}

void Ser2Net::Kill() {
  process_->Signal(SIGKILL);
  process_->Wait(std::chrono::seconds(5));
}
