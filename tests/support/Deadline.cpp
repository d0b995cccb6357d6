/*
 * Measures and waits on the steady clock, so a change of the system time moves no limit.
 */
#include "Deadline.h"

#include <thread>

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
  const Deadline deadline(limit);
  // Asked first, so even a limit of zero gives one try.
  while (!done()) {
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}
