#include "WorkerThread.h"

#include <memory>
#include <system_error>
#include <utility>

#ifdef _WIN32

WorkerThread::WorkerThread(std::function<void()> work) : thread_(std::move(work)) {}

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.join();
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept = default;

bool WorkerThread::Joinable() const { return thread_.joinable(); }

void WorkerThread::Join() { thread_.join(); }

void WorkerThread::Detach() { thread_.detach(); }

#else

namespace {

// Room for a check, its outputs' text and a sanitizer's larger frames several times over (the
// largest local anything on it has is a path's buffer, 4 KiB).
constexpr std::size_t kStackSize = 128 * 1024;

void* Run(void* work) noexcept {
  const std::unique_ptr<std::function<void()> > owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()> >(std::move(work));
  pthread_attr_t attributes;
  int err = pthread_attr_init(&attributes);
  if (err == 0) {
    err = pthread_attr_setstacksize(&attributes, kStackSize);
    if (err == 0) err = pthread_create(&thread_, &attributes, Run, owned.get());
    pthread_attr_destroy(&attributes);
  }
  if (err != 0) throw std::system_error(err, std::generic_category(), "pthread_create");
  owned.release();  // the thread's now
  joinable_ = true;
}

WorkerThread::~WorkerThread() {
  if (joinable_) Join();
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}

bool WorkerThread::Joinable() const { return joinable_; }

void WorkerThread::Join() {
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

void WorkerThread::Detach() {
  pthread_detach(thread_);
  joinable_ = false;
}

#endif
