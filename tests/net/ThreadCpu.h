// CPU time the calling thread has used: a wait that spins shows here, one that sleeps does not.
#pragma once

#include <time.h>

#include <chrono>

inline std::chrono::microseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_nsec / 1000);
}
