// A scan's worker: a thread with a small stack. A scan starts one for each port, and the system's
// default stack (8 MiB on Linux) makes each start and end map and unmap that much, which cost more
// than the check on it; a check needs a small fraction of it.
#pragma once

#include <functional>

#ifdef _WIN32
#include <thread>
#else
#include <pthread.h>
#endif

class WorkerThread {
 public:
  // Runs `work` on a new thread; std::system_error when the system gives none.
  explicit WorkerThread(std::function<void()> work);
  // Waits for a thread neither joined nor detached.
  ~WorkerThread();
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&&) = delete;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  bool Joinable() const;
  void Join();
  // Leaves the thread to end on its own.
  void Detach();

 private:
#ifdef _WIN32
  std::thread thread_;  // Windows reserves a stack without committing it
#else
  pthread_t thread_{};
  bool joinable_ = false;
#endif
};
