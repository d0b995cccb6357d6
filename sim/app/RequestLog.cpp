#include "RequestLog.h"

#include <cstdio>
#include <stdexcept>

namespace simapp {

std::string FormatRequest(const sim::ReceivedFrame& frame) {
  std::string line;
  char hex[4];
  for (std::uint8_t byte : frame.bytes) {
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    line += hex;
  }
  line += "speed=" + std::to_string(frame.speed);
  line += frame.answered ? " answered=yes" : " answered=no";
  return line;
}

RequestLog::RequestLog(const std::string& path) : out_(path, std::ios::out | std::ios::trunc) {
  if (!out_) throw std::runtime_error("cannot write the log " + path);
}

void RequestLog::Catch(const std::vector<sim::ReceivedFrame>& all) {
  for (; written_ < all.size(); ++written_) out_ << FormatRequest(all[written_]) << '\n';
  out_.flush();
}

}  // namespace simapp
