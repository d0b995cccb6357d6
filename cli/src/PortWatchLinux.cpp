// Linux: the kernel's uevents, read from its netlink socket, which any user may join. The event
// only wakes the wait: what a port is comes from sysfs, listed afterwards as --list lists it.
//
// Not through libudev's monitor: its events come once udev's rules have run, which the settling
// time of a new port (NewPorts.h) covers as well; the raw socket is needed anyway where no udev
// runs (the test guest) and by the static program, which cannot link libudev; and one way is one
// way to test.
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <thread>

#include "PortWatch.h"

namespace {

constexpr std::size_t kMaxUevent = 8192;  // the kernel's own limit is 2048 bytes of fields

// What is left until `until` as poll(2) takes it (-1: no end), never more than `cap`.
int MsUntil(std::optional<WaitClock::time_point> until,
            std::chrono::milliseconds cap = std::chrono::milliseconds::max()) {
  if (!until) return cap == std::chrono::milliseconds::max() ? -1 : static_cast<int>(cap.count());
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - WaitClock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0),
                                     std::min(cap, std::chrono::milliseconds(INT32_MAX)))
                              .count());
}

class UeventWatch : public PortWatch {
 public:
  explicit UeventWatch(int fd) : fd_(fd) {}
  ~UeventWatch() override { ::close(fd_); }

  std::vector<PortChange> Wait(std::optional<WaitClock::time_point> until) override {
    std::vector<PortChange> changes;
    bool woken = false;
    for (;;) {
      pollfd fds{fd_, POLLIN, 0};
      // Once woken, only what is queued already: a burst of events is one listing.
      const int ms = woken ? 0 : MsUntil(until);
      const int ready = ::poll(&fds, 1, ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return changes;
      std::vector<uint8_t> datagram(kMaxUevent);
      sockaddr_nl sender{};
      iovec part{datagram.data(), datagram.size()};
      msghdr message{};
      message.msg_name = &sender;
      message.msg_namelen = sizeof sender;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
      if (n < 0) {
        // ENOBUFS: events were lost; the listing that follows sees what they were of.
        if (errno == ENOBUFS) woken = true;
        if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
        return changes;
      }
      // The kernel's own (port id 0), never another process's.
      if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC) != 0) continue;
      datagram.resize(static_cast<std::size_t>(n));
      if (const std::optional<PortChange> change = TtyChangeOf(datagram)) {
        changes.push_back(*change);
        woken = true;
      }
    }
  }

 private:
  int fd_;
};

// No uevents to be had, or a sysfs tree they do not tell of: the ports listed at an interval.
class PollingWatch : public PortWatch {
 public:
  std::vector<PortChange> Wait(std::optional<WaitClock::time_point> until) override {
    const int ms = MsUntil(until, kPortPollInterval);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return {};
  }
};

}  // namespace

std::unique_ptr<PortWatch> OpenPortWatch() {
  const char* sysfs = std::getenv("VELBO7T_SYSFS");
  if (sysfs != nullptr && *sysfs != '\0') return std::make_unique<PollingWatch>();
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return std::make_unique<PollingWatch>();
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's events; udev's own go to group 2
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::make_unique<PollingWatch>();
  }
  return std::make_unique<UeventWatch>(fd);
}

std::optional<PortChange> TtyChangeOf(const std::vector<uint8_t>& datagram) {
  const std::string text(datagram.begin(), datagram.end());
  const std::size_t headerEnd = text.find('\0');
  if (headerEnd == std::string::npos) return std::nullopt;
  const std::string header = text.substr(0, headerEnd);
  if (header.find('@') == std::string::npos) return std::nullopt;

  std::map<std::string, std::string> fields;
  for (std::size_t at = headerEnd + 1; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(at, end - at);
    const std::size_t equals = field.find('=');
    if (equals != std::string::npos)
      fields.emplace(field.substr(0, equals), field.substr(equals + 1));
    at = end + 1;
  }
  const auto value = [&](const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  const std::string action = value("ACTION");
  const std::string name = value("DEVNAME");
  if (value("SUBSYSTEM") != "tty" || name.empty()) return std::nullopt;
  if (header.compare(0, action.size() + 1, action + "@") != 0) return std::nullopt;
  if (action != "add" && action != "remove") return std::nullopt;
  // DEVNAME is relative to /dev, as the port list's names are.
  return PortChange{action == "add", name[0] == '/' ? name : "/dev/" + name};
}
