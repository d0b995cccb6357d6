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

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELBO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELBO_SANITIZED 1
#endif

// Room for a check, its outputs' text and the C library's own deeper calls (a name's lookup, a
// converter's loading) many times over: the largest local anything on it has is a path's buffer,
// 4 KiB. A sanitizer's frames and shadow take what they take: the system's default there.
#ifdef VELBO_SANITIZED
constexpr std::size_t kStackSize = 0;
#else
constexpr std::size_t kStackSize = 256 * 1024;
#endif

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
    if (kStackSize != 0) err = pthread_attr_setstacksize(&attributes, kStackSize);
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
