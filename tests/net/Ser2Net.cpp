/*
 * Writes one YAML connection for each device, starts ser2net on that file as a child process and
 * returns once each port listens. ports_[i] belongs to devices[i], which is what Port(i) and
 * Url(i) rely on.
 */
#include "Ser2Net.h"

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "LoopbackPort.h"

namespace {
const char kSer2Net[] = "/usr/sbin/ser2net";
}

Ser2Net::Ser2Net(const std::string& device) : Ser2Net(std::vector<std::string>{device}) {}

Ser2Net::Ser2Net(const std::vector<std::string>& devices) {
  const std::string config = dir_.File("ser2net.yaml");
  std::ofstream yaml(config);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    ports_.push_back(FreeLoopbackPort());
    yaml << "connection: &line" << i << "\n"
         << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << ports_.back() << "\n"
         << "  connector: serialdev," << devices[i] << ",9600n81,local\n";
  }
  // Closed before the child starts, so that the buffered text is in the file when ser2net reads
  // it.
  yaml.close();
  ProgramSetup setup;
  setup.timeout = std::chrono::minutes(10);
  // -n: in the foreground; -u: no UUCP lock files; -P: its pid file in the scratch directory.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{kSer2Net, "-n", "-u", "-c", config, "-P", dir_.File("pid")}, setup);
  for (std::uint16_t port : ports_)
    if (!WaitListening(port, std::chrono::seconds(5)))
      throw std::runtime_error(std::string(kSer2Net) +
                               " did not listen on 127.0.0.1:" + std::to_string(port));
}

void Ser2Net::Kill() {
  // SIGKILL cannot be caught, so ser2net runs no shutdown code of its own.
  process_->Signal(SIGKILL);
  process_->Wait(std::chrono::seconds(5));
}
