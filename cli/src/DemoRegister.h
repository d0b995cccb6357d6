// --demo: a virtual register on a pseudo-terminal in this process, so that the check can be seen
// working on a machine with no register attached.
#pragma once

#include <memory>
#include <string>

namespace sim {
class VirtualRegister;
}

class DemoRegister {
 public:
  // A register of firmware 3.02 with the KKM number "12345678", answering at 9600 baud.
  DemoRegister();
  ~DemoRegister();
  DemoRegister(const DemoRegister&) = delete;
  DemoRegister& operator=(const DemoRegister&) = delete;

  const std::string& DevicePath() const;

 private:
  std::unique_ptr<sim::VirtualRegister> register_;
};
