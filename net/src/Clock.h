// A point in time a wait must not pass, on the monotonic clock, in the milliseconds that poll and
// select take.
#pragma once

#include <chrono>

namespace rfc2217 {

class MonotonicDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MonotonicDeadline(long long ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}

  bool Passed() const { return Clock::now() >= end_; }
  // What is left, never below zero; rounded up, so a wait for it does not wake just short of it.
  int LeftMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  Clock::time_point end_;
};

}  // namespace rfc2217
