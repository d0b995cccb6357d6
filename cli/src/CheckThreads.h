// The scan's threads: every check at once on a thread of its own, as many as the system gives and
// the run allows (`atOnce`); a check that finds no thread waits for a worker that is done with its
// own. A check's call that only
// a driver ends (DriverCalls.h) has a time limit from its start: past it the check is given up and
// its worker left to the system, which keeps everything the check uses alive (shared ownership)
// for as long as it runs. Reads and writes, which the line's time-outs end, have none.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "DriverCalls.h"
#include "Scan.h"

// Check `index`, on a worker thread, timing its driver calls in `calls`; shared by the workers, so
// that one given up still has it.
using CheckTask = std::function<ScanRow(std::size_t index, DriverCalls& calls)>;

struct CheckRun {
  std::shared_ptr<const CheckTask> task;
  std::chrono::milliseconds limit{0};  // of one driver call
  // Checks running at once at most (what the descriptors allow); a check given up is not counted,
  // the worker taking its place holding its own.
  std::size_t atOnce = static_cast<std::size_t>(-1);
  std::function<ScanRow(std::size_t index)> givenUp;  // the row of a check past the limit
  // As each check ends or is given up, on any thread but never two at a time.
  std::function<void(std::size_t index)> ended;
};

// The rows of checks 0 to count - 1, once every one has ended or been given up. With no thread
// to be had at all, this thread runs the waiting checks itself, without a limit. An exception of
// a check comes out here, once all have ended.
std::vector<ScanRow> RunChecks(std::size_t count, const CheckRun& run);
