// The request log of velbo7t-sim: one line a request, written as the requests come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sim/VirtualRegister.h"

namespace simapp {

// "00 03 00 34 34 speed=9600 answered=yes"
std::string FormatRequest(const sim::ReceivedFrame& frame);

class RequestLog {
 public:
  // Throws std::runtime_error when the file cannot be made.
  explicit RequestLog(const std::string& path);
  // Writes the requests taken from the register since the last call; those it saw but could not
  // keep are counted in the log too.
  void Catch(const sim::TakenRequests& taken);

 private:
  std::ofstream out_;
  std::uint64_t accounted_ = 0;  // requests written or counted as lost
};

}  // namespace simapp
