#include "CheckThreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "WorkerThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The worker of a check the scan's own thread runs.
constexpr std::size_t kNoWorker = static_cast<std::size_t>(-1);

struct Check {
  enum State { Waiting, Running, Ended, GivenUp };
  State state = Waiting;
  DriverCalls calls;               // read by the scan's thread without the lock
  std::size_t worker = kNoWorker;  // the one running it, by its place among the workers
  ScanRow row;
  std::exception_ptr failure;
};

// What the workers and the scan share, owned by all of them together.
struct Pool {
  Pool(std::size_t count, std::shared_ptr<const CheckTask> check)
      : task(std::move(check)), checks(count) {
    for (std::size_t i = 0; i < count; ++i) waiting.push_back(i);
  }

  const std::shared_ptr<const CheckTask> task;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex:
  std::vector<Check> checks;
  std::deque<std::size_t> waiting;  // checks no worker has taken yet, in order
  std::size_t workers = 0;          // started and not given up
  std::size_t settled = 0;          // checks ended or given up
};

// Takes the next waiting check for worker `worker`; the pool's lock is held.
std::size_t Take(Pool& pool, std::size_t worker) {
  const std::size_t index = pool.waiting.front();
  pool.waiting.pop_front();
  Check& check = pool.checks[index];
  check.state = Check::Running;
  check.worker = worker;
  pool.changed.notify_all();  // a new check to watch
  return index;
}

// When a running check is past the limit at the earliest: its driver call's start plus the limit,
// or, between calls, the limit from now (a call that starts later ends later).
Clock::time_point Due(const Check& check, std::chrono::milliseconds limit, Clock::time_point now) {
  const std::optional<Clock::time_point> since = check.calls.Since();
  return (since ? *since : now) + limit;
}

// Runs one check with the pool's lock free; false when it was given up meanwhile.
bool RunOne(Pool& pool, std::unique_lock<std::mutex>& lock, std::size_t index,
            const CheckRun& run) {
  ScanRow row;
  std::exception_ptr failure;
  DriverCalls& calls = pool.checks[index].calls;  // the vector is never resized
  lock.unlock();
  try {
    row = (*pool.task)(index, calls);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  Check& check = pool.checks[index];
  if (check.state == Check::GivenUp) return false;
  check.state = Check::Ended;
  check.row = std::move(row);
  check.failure = failure;
  ++pool.settled;
  if (run.ended) run.ended(index);
  pool.changed.notify_all();
  return true;
}

// A worker: checks until none waits. A worker whose check was given up ends as soon as the check
// returns, touching nothing but the pool, which it owns a share of; the run's callbacks are the
// scan's and are not called again.
void Work(const std::shared_ptr<Pool>& pool, const CheckRun& run, std::size_t worker) {
  std::unique_lock<std::mutex> lock(pool->mutex);
  while (!pool->waiting.empty()) {
    const std::size_t index = Take(*pool, worker);
    if (!RunOne(*pool, lock, index, run)) return;
  }
  --pool->workers;
  pool->changed.notify_all();
}

}  // namespace

std::vector<ScanRow> RunChecks(std::size_t count, const CheckRun& run) {
  const auto pool = std::make_shared<Pool>(count, run.task);
  // A given-up worker may outlive this call, and the run with it: it keeps a copy of the task
  // only (the pool's); the callbacks it holds by reference are never called once given up.
  const auto shared = std::make_shared<CheckRun>(run);
  std::vector<WorkerThread> threads;
  std::unique_lock<std::mutex> lock(pool->mutex);

  // Starts up to `wanted` workers; stops at the first the system refuses (EAGAIN).
  const auto start = [&](std::size_t wanted) {
    std::size_t started = 0;
    for (; started < wanted; ++started) {
      try {
        const std::size_t worker = threads.size();
        threads.emplace_back([pool, shared, worker] { Work(pool, *shared, worker); });
      } catch (const std::system_error&) {
        break;
      }
      ++pool->workers;
    }
    return started;
  };

  start(std::min(count, std::max<std::size_t>(run.atOnce, 1)));
  while (pool->settled < count) {
    if (pool->workers == 0 && !pool->waiting.empty()) {
      // No worker left to take it, and none to be had: this thread does the check itself.
      if (start(1) == 0) {
        RunOne(*pool, lock, Take(*pool, kNoWorker), *shared);
      }
      continue;
    }
    Clock::time_point next = Clock::time_point::max();
    const Clock::time_point before = Clock::now();
    for (const Check& check : pool->checks)
      if (check.state == Check::Running) next = std::min(next, Due(check, run.limit, before));
    if (next == Clock::time_point::max()) {
      pool->changed.wait(lock);
    } else {
      pool->changed.wait_until(lock, next);
    }
    const Clock::time_point now = Clock::now();
    std::size_t givenUp = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Check& check = pool->checks[i];
      if (check.state != Check::Running) continue;
      const std::optional<Clock::time_point> since = check.calls.Since();
      if (!since || *since + run.limit > now) continue;
      check.state = Check::GivenUp;
      check.row = run.givenUp(i);
      ++pool->settled;
      --pool->workers;
      ++givenUp;
      if (check.worker != kNoWorker) threads[check.worker].Detach();
      if (run.ended) run.ended(i);
    }
    // The given-up workers hold a thread each still: others may take their place.
    if (givenUp > 0 && !pool->waiting.empty()) start(givenUp);
  }
  lock.unlock();
  // Every worker left is on its way out: nothing waits any more.
  for (WorkerThread& thread : threads)
    if (thread.Joinable()) thread.Join();

  std::vector<ScanRow> rows;
  rows.reserve(count);
  for (Check& check : pool->checks) {
    if (check.failure) std::rethrow_exception(check.failure);
    rows.push_back(std::move(check.row));
  }
  return rows;
}
