// --demo: a virtual register in this process, so that the check can be seen working on a machine
// with no register attached. It answers on a pseudo-terminal where the system has one (the check
// then opens a device as it opens any port), and on a line served in this process elsewhere
// (Windows, or a system whose pseudo-terminals cannot be had): the same register, the same
// requests and replies, the same outcome.
#pragma once

#include <memory>

#include "check/PortToCheck.h"

class DemoRegister {
 public:
  // A register of firmware 3.02 with the KKM number "12345678", answering at 9600 baud.
  DemoRegister();
  ~DemoRegister();
  DemoRegister(const DemoRegister&) = delete;
  DemoRegister& operator=(const DemoRegister&) = delete;

  // The port the check opens to reach it, with the trace's note of where it answers; once.
  PortToCheck Port();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
