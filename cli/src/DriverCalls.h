// The calls of one check that only a driver ends (a port's open, its line set-up, its close), timed
// for the scan, which gives up a check stuck in one. Reads and writes are not among them: the
// line's time-outs end those, however slowly a register or a device server trickles its reply.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "check/PortToCheck.h"
#include "serial/SerialLine.h"

class DriverCalls {
 public:
  using Clock = std::chrono::steady_clock;

  // Marks a call for as long as it lives; a call within a call counts from the outer one's start.
  class Call {
   public:
    explicit Call(DriverCalls& calls);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    DriverCalls& calls_;
    bool outer_;
  };

  // When the call under way began; nothing between calls. From any thread.
  std::optional<Clock::time_point> Since() const;

 private:
  static constexpr Clock::rep kNone = Clock::rep{0};
  std::atomic<Clock::rep> since_{kNone};
};

// `port` with its open and every call on its line but reads and writes timed in `calls`, which
// must outlive the check.
PortToCheck WithDriverCallsTimed(PortToCheck port, DriverCalls& calls);
