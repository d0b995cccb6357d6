// --trace: what the check did on the line, one line each, for a technician reading a failure.
// Lines are collected while the check runs and written after the outcome, so that the outcome's
// own line stays the first on stderr. What a device server may send without end is bounded: a
// line that comes again and again is kept once and then counted, and past a limit the lines are
// only counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "check/LinkCheck.h"

class TracePrinter : public LinkCheckTrace {
 public:
  TracePrinter();

  void OnSetupPort(int baud) override;
  void OnFrame(bool tx, const std::uint8_t* bytes, std::uint32_t count) override;
  void OnError(const std::string& type, int code, const std::string& text) override;
  void OnLineErrors(int baud, std::uint32_t errors) override;

  // A line of the program's own (plain ASCII).
  void OnNote(const std::string& text) override;
  void OnNoLockFile(const std::string& file, std::uint32_t error) override;

  // The most text kept; a longer trace ends with how many lines were left out.
  static constexpr std::size_t kLimitKib = 256;

  // The lines collected so far, which it forgets.
  std::string Take();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Counts `text` when it repeats the line before, else keeps it.
  void Add(const std::string& text);
  // A line stamped with `at`, while the limit leaves room; past it, the `stands` lines it stands
  // for are counted as left out.
  void Keep(const std::string& text, TimePoint at, unsigned long stands = 1);
  // The count of the last line's repeats, if it had any.
  void EndRepeats();

  TimePoint start_;
  std::string lines_;
  std::optional<std::string> last_;  // the last line added, as given
  unsigned long repeats_ = 0;        // how often it came again since
  TimePoint lastRepeat_;             // when it came the last time
  unsigned long leftOut_ = 0;        // lines past the limit
};
