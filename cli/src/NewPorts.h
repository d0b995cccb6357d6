// --wait: which port is new. The ports present when the wait begins are the machine's own; a port
// the system adds later (an adapter plugged in) is new, and so is one of the first ones that goes
// away and comes back (the same adapter plugged in again); only what the list holds is a port. A
// new port is checked once it has stayed for a while: the system's own programs set it up
// (permissions, links) and some take it away.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using WaitClock = std::chrono::steady_clock;

// What the system said of one port, where it names them (Linux's uevents; Windows' registry map
// only says that something changed).
struct PortChange {
  bool added = false;  // else removed
  std::string port;    // as the port list names it: /dev/ttyUSB0
};

class NewPorts {
 public:
  explicit NewPorts(const std::vector<std::string>& present);

  // The ports listed now, with what the system reported since the last listing, in its order.
  void Update(const std::vector<std::string>& listed, const std::vector<PortChange>& changes,
              WaitClock::time_point now);

  // The new ports seen since the last call, in the order they were seen.
  std::vector<std::string> TakeAppeared();
  // The new ports that went away since the last call.
  std::vector<std::string> TakeVanished();
  // The first new port that has been there for `settle`, the one seen first.
  std::optional<std::string> Ready(WaitClock::time_point now, WaitClock::duration settle) const;
  // When the first new port will have been there for `settle`; nothing without a new port.
  std::optional<WaitClock::time_point> NextReady(WaitClock::duration settle) const;

 private:
  struct Seen {
    std::string port;
    WaitClock::time_point since;
  };
  void Vanish(const std::string& port);

  std::vector<std::string> old_;  // there from the start and never gone since
  std::vector<Seen> new_;         // there now, in the order seen
  std::vector<std::string> appeared_;
  std::vector<std::string> vanished_;
};
