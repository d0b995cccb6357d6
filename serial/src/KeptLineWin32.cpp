#include <map>
#include <mutex>

#include "serial/KeptLine.h"

namespace {

struct Kept {
  DCB dcb;
  COMMTIMEOUTS timeouts;
};

// Process-wide by nature: the console's stop event comes on a thread of its own and must reach
// the ports of every thread.
struct Registry {
  std::mutex mutex;
  std::map<HANDLE, Kept> ports;  // guarded by mutex
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void Apply(HANDLE port, Kept& kept) {
  SetCommState(port, &kept.dcb);
  SetCommTimeouts(port, &kept.timeouts);
}

}  // namespace

KeptLine::~KeptLine() {
  if (port_ == INVALID_HANDLE_VALUE) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.ports.erase(port_);
}

void KeptLine::Keep(HANDLE port) {
  Kept kept{};
  kept.dcb.DCBlength = sizeof(DCB);
  // The last error is the caller's to keep: the open succeeded, and a port that cannot say its
  // settings is simply not restored.
  const DWORD error = GetLastError();
  const bool read = GetCommState(port, &kept.dcb) && GetCommTimeouts(port, &kept.timeouts);
  SetLastError(error);
  if (!read) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.ports[port] = kept;
  port_ = port;
}

void KeptLine::PutBack() {
  if (port_ == INVALID_HANDLE_VALUE) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.ports.find(port_);
  if (it != registry.ports.end()) {
    const DWORD error = GetLastError();
    Apply(port_, it->second);
    SetLastError(error);
    registry.ports.erase(it);
  }
  port_ = INVALID_HANDLE_VALUE;
}

std::size_t RestoreAllLines() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto& [port, kept] : registry.ports) Apply(port, kept);
  return registry.ports.size();
}
