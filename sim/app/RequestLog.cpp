/*
 * Writes the simulator's requests to a text file, one line each, and uses the register's running
 * total to tell how many were dropped between two calls of Catch.
 */
#include "RequestLog.h"

#include <cstdio>
#include <stdexcept>

namespace simapp {

std::string FormatRequest(const sim::ReceivedFrame& frame) {
  std::string line;
  // Two digits, a space and the closing NUL.
  char hex[4];
  for (std::uint8_t byte : frame.bytes) {
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    line += hex;
  }
  line += "speed=" + std::to_string(frame.speed);
  line += frame.answered ? " answered=yes" : " answered=no";
  return line;
}

// An existing log is emptied, not continued.
RequestLog::RequestLog(const std::string& path) : out_(path, std::ios::out | std::ios::trunc) {
  if (!out_) throw std::runtime_error("cannot write the log " + path);
}

void RequestLog::Catch(const sim::TakenRequests& taken) {
  // A flood faster than the log catches up outruns what the register keeps: say how many.
  const std::uint64_t fresh = taken.seen - accounted_;
  // With 10 accounted for, 25 seen and 8 frames in hand, 15 are fresh and 7 lost. The comparison
  // keeps the unsigned subtraction from wrapping.
  const std::uint64_t lost = fresh > taken.frames.size() ? fresh - taken.frames.size() : 0;
  if (lost > 0) out_ << "(" << lost << " requests not kept)\n";
  for (const sim::ReceivedFrame& frame : taken.frames) out_ << FormatRequest(frame) << '\n';
  accounted_ = taken.seen;
  // Flushed on each call so the log can be followed while the simulator runs.
  out_.flush();
}

}  // namespace simapp
