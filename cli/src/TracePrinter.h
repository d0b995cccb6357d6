// --trace: what the check did on the line, one line each, for a technician reading a failure.
// Lines are collected while the check runs and written after the outcome, so that the outcome's
// own line stays the first on stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Encoding.h"
#include "check/LinkCheck.h"

class TracePrinter : public LinkCheckTrace {
 public:
  explicit TracePrinter(TextEncoding encoding);

  void OnSetupPort(int baud) override;
  void OnFrame(bool tx, const std::uint8_t* bytes, std::uint32_t count) override;
  void OnError(const std::string& type, int code, const std::string& text) override;
  void OnLineErrors(int baud, std::uint32_t errors) override;

  // A line of the program's own (plain ASCII).
  void OnNote(const std::string& text) override;
  // The lines collected so far, which it forgets.
  std::string Take();

 private:
  void Add(const std::string& text);

  TextEncoding encoding_;
  std::chrono::steady_clock::time_point start_;
  std::string lines_;
};
