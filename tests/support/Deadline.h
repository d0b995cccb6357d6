// Waiting with a limit, and how long something took: one clock for every test. Plain C++: the
// Windows test programs build it too.
#pragma once

#include <chrono>
#include <functional>

using Clock = std::chrono::steady_clock;

// What a time bound in a test allows beyond the time it bounds: a machine busy with builds and
// other tests runs late, and a bound that fails only on such a day catches no fault.
constexpr std::chrono::milliseconds kSlack{3000};

// Whole milliseconds since `start`.
long long MsSince(Clock::time_point start);

// A point in time a wait must not pass.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}
  explicit Deadline(Clock::time_point end) : end_(end) {}
  bool Passed() const { return Clock::now() >= end_; }
  // What is left, never below zero; rounded up, so a poll for it does not wake just short of it.
  std::chrono::milliseconds Left() const;
  // Left() as poll(2) takes it.
  int PollMs() const { return static_cast<int>(Left().count()); }
  Clock::time_point End() const { return end_; }

 private:
  Clock::time_point end_;
};

// Asks `done` every `step` until it says yes (true) or `limit` passes (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(5));
