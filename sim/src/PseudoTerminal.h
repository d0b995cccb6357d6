// A pseudo-terminal pair: the register works the master, the program under test opens the slave.
#pragma once

#include <string>

#include "UniqueFd.h"

namespace sim {

class PseudoTerminal {
 public:
  // Opens the pair and puts the line into raw mode at 9600 8N1; throws std::system_error.
  PseudoTerminal();

  int Master() const { return master_.Get(); }
  const std::string& SlavePath() const { return slavePath_; }
  // The speed the slave's user has set, in baud; 0 when it cannot be told.
  unsigned LineSpeed() const;

 private:
  UniqueFd master_;
  // Held open so that the master sees no hang-up between clients, and to read the line settings,
  // which all openers of the slave share.
  UniqueFd slave_;
  std::string slavePath_;
};

}  // namespace sim
