// A point in time a wait must not pass, on the monotonic clock, or none (a wait for ever): the one
// deadline of the lines, the device server's client and the tests. Header only: the Windows
// builds use it too.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
  explicit Deadline(Clock::time_point end) : end_(end) {}
  static Deadline Never() { return Deadline(); }

  bool Passed(Clock::time_point now = Clock::now()) const { return end_ && now >= *end_; }
  // What is left in whole milliseconds, never below zero and rounded up, so that a wait for it
  // never ends before it; at most `longest`, and `longest` when there is no deadline.
  int LeftMs(int longest = INT_MAX, Clock::time_point now = Clock::now()) const {
    if (!end_) return longest;
    if (*end_ <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end_ - now).count();
    return left < longest ? static_cast<int>(left) : longest;
  }
  std::chrono::milliseconds Left() const { return std::chrono::milliseconds(LeftMs()); }
  // None: never.
  std::optional<Clock::time_point> End() const { return end_; }

  friend bool operator==(const Deadline& a, const Deadline& b) { return a.end_ == b.end_; }
  friend bool operator!=(const Deadline& a, const Deadline& b) { return !(a == b); }

 private:
  Deadline() = default;
  std::optional<Clock::time_point> end_;
};

inline Deadline Earliest(const Deadline& a, const Deadline& b) {
  if (!a.End()) return b;
  if (!b.End()) return a;
  return Deadline(std::min(*a.End(), *b.End()));
}
