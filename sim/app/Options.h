// The command line of velbo7t-sim.
#pragma once

#include <string>
#include <vector>

#include "sim/VirtualRegister.h"

namespace simapp {

struct Options {
  sim::RegisterConfig config;  // the register as the options describe it
  int tableVersion = 302;      // where the KKM number was put in memory
  std::string linkPath;        // empty: no link
  std::string logPath;         // empty: no log
  bool untilStdinEof = false;
  bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options ParseOptions(const std::vector<std::string>& args);

// The table version under which a client files a register of this firmware version, as the
// version query answers it; 300 for one it does not know.
int TableVersionOf(const std::vector<std::uint8_t>& version);

std::string UsageText();

}  // namespace simapp
