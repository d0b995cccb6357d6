#include "OpenPorts.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/ReleasePorts.h"

namespace win32posix {

namespace {

// Process-wide by nature: a stop signal ends every thread's ports at once.
struct Registry {
  std::mutex mutex;
  std::vector<PortRecord*> ports;  // guarded by mutex
  bool released = false;           // guarded by mutex
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

LineChange::LineChange() : lock_(TheRegistry().mutex), allowed_(!TheRegistry().released) {}

void LineChange::Track(PortRecord* port) { TheRegistry().ports.push_back(port); }

void LineChange::Untrack(PortRecord* port) {
  auto& ports = TheRegistry().ports;
  ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
}

void PutLineBack(const PortRecord& port) {
  if (!port.terminal) return;
  if (port.lineChanged) tcsetattr(port.fd, TCSANOW, &port.found);
  // The exclusive flag belongs to the terminal, not to this descriptor: another open descriptor
  // would keep it set after this one is gone.
  if (port.exclusiveOurs) ioctl(port.fd, TIOCNXCL);
}

void DropLockFile(PortRecord& port) {
  if (port.lockFile.empty()) return;
  unlink(port.lockFile.c_str());
  port.lockFile.clear();
}

std::size_t ReleaseAllPorts() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.released = true;
  for (PortRecord* port : registry.ports) {
    PutLineBack(*port);
    flock(port->fd, LOCK_UN);
    DropLockFile(*port);
  }
  return registry.ports.size();
}

}  // namespace win32posix
