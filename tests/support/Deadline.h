// Waiting with a limit, and how long something took: one clock for every test, and the programs'
// own Deadline. Plain C++: the Windows test programs build it too.
#pragma once

#include <chrono>
#include <functional>

#include "platform/Deadline.h"

using Clock = Deadline::Clock;

// What a time bound in a test allows beyond the time it bounds: a machine busy with builds and
// other tests runs late, and a bound that fails only on such a day catches no fault.
constexpr std::chrono::milliseconds kSlack{3000};

// Whole milliseconds since `start`.
long long MsSince(Clock::time_point start);

// Asks `done` every `step` until it says yes (true) or `limit` passes (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(5));
