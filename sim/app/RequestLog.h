// The request log of velbo7t-sim: one line a request, written as the requests come.
#pragma once

#include <cstddef>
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
  // Writes the requests it has not written yet; `all` is every request so far, in order.
  void Catch(const std::vector<sim::ReceivedFrame>& all);

 private:
  std::ofstream out_;
  std::size_t written_ = 0;
};

}  // namespace simapp
