#include "OpenPorts.h"

#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/ReleasePorts.h"

namespace win32posix {

namespace {

// How long a release waits, all lines together, for changes under way: a change takes well under
// a millisecond, so a line still held past this is stuck in its driver and is left as it is.
constexpr std::chrono::seconds kReleaseWait{1};

// Process-wide by nature: a stop signal ends every thread's ports at once.
struct Registry {
  std::mutex mutex;
  std::vector<PortRecord*> ports;  // guarded by mutex
  std::atomic<bool> released{false};
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Between two tries of a lock: a release never waits in a lock itself, so that it may run in a
// signal handler too. What it calls there (clock_gettime, nanosleep, try_lock's atomic exchange)
// is safe in one.
void Pause() {
  const timespec pause{0, 1000000};  // 1 ms
  nanosleep(&pause, nullptr);
}

// Takes `lock` by trying; false once `until` has passed.
template <typename Lock>
bool TakeBefore(Lock& lock, std::chrono::steady_clock::time_point until) {
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Pause();
  }
  return true;
}

}  // namespace

LineChange::LineChange(PortRecord& port)
    : port_(port), lock_(port.change), allowed_(!TheRegistry().released.load()) {
  port_.changer = pthread_self();
}

LineChange::~LineChange() { port_.changer = pthread_t{}; }

bool Track(PortRecord* port) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Read under the lock: a release either sees this line or this line sees the release.
  if (registry.released) return false;
  registry.ports.push_back(port);
  return true;
}

void Untrack(PortRecord* port) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& ports = registry.ports;
  ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
}

void PutSettingsFound(PortRecord& port) {
  if (!port.terminal || !port.lineChanged) return;
  if (tcsetattr(port.fd, TCSANOW, &port.found) == 0) port.lineChanged = false;
}

void ClearExclusive(PortRecord& port) {
  // The exclusive flag belongs to the terminal, not to this descriptor: another open descriptor
  // would keep it set after this one is gone.
  if (port.exclusiveOurs) ioctl(port.fd, TIOCNXCL);
  port.exclusiveOurs = false;
}

void DropLockFile(PortRecord& port) { RemoveLockFiles(port.lockFiles); }

std::size_t ReleaseAllPorts() {
  Registry& registry = TheRegistry();
  // From here on no line changes: a change under way is waited for, a new one is refused.
  registry.released = true;
  const auto until = std::chrono::steady_clock::now() + kReleaseWait;
  // A record is untracked under this lock before it goes, so every one seen here lives. Held only
  // for a moment by anyone else; the thread the signal interrupted may hold it, and then nothing
  // can be put back.
  std::unique_lock<std::mutex> lock(registry.mutex, std::defer_lock);
  if (!TakeBefore(lock, until)) return 0;
  // Every line that is free now first, then each under a change as it comes free: one slow line
  // does not use up the time of the others.
  std::size_t putBack = 0;
  for (bool waiting = true; waiting;) {
    waiting = false;
    for (PortRecord* port : registry.ports) {
      if (port->putBack) continue;
      std::unique_lock<std::timed_mutex> change(port->change, std::try_to_lock);
      // A change the signal cut short on this very thread, which runs the handler: it never goes
      // on, and the line is put back over it. (pthread_self reads the thread's own pointer.)
      const bool cutShort = !change.owns_lock() && pthread_equal(port->changer, pthread_self());
      if (!change.owns_lock() && !cutShort) {
        waiting = true;
        continue;
      }
      if (port->fd >= 0) {
        PutSettingsFound(*port);
        ClearExclusive(*port);
        flock(port->fd, LOCK_UN);
      }
      DropLockFile(*port);
      port->putBack = true;
      ++putBack;
    }
    if (!waiting || std::chrono::steady_clock::now() >= until) break;
    Pause();
  }
  // A line stuck in its driver, or a claim this very signal cut short: its line stays as it is,
  // its lock files go all the same.
  for (PortRecord* port : registry.ports)
    if (!port->putBack) DropLockFile(*port);
  return putBack;
}

}  // namespace win32posix
