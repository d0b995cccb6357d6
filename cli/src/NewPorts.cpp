#include "NewPorts.h"

#include <algorithm>
#include <utility>

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void Erase(std::vector<std::string>& names, const std::string& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

}  // namespace

NewPorts::NewPorts(const std::vector<std::string>& present) : old_(present) {}

void NewPorts::Vanish(const std::string& port) {
  const auto seen =
      std::find_if(new_.begin(), new_.end(), [&](const Seen& s) { return s.port == port; });
  if (seen == new_.end()) return;
  new_.erase(seen);
  Erase(appeared_, port);
  if (!Contains(vanished_, port)) vanished_.push_back(port);
}

void NewPorts::Update(const std::vector<std::string>& listed,
                      const std::vector<PortChange>& changes, WaitClock::time_point now) {
  // Only a removal makes a port of the start new when it is listed again: a re-plug between two
  // listings still counts, while an `add` alone (a coldplug, `udevadm trigger`) tells of a port
  // that was there all along. A removal ends the wait only for a port named as appeared; any other
  // tty (a virtual console, a port never listed) is nothing to the wait.
  for (const PortChange& change : changes) {
    if (change.added) continue;
    Erase(old_, change.port);
    Vanish(change.port);
  }
  old_.erase(std::remove_if(old_.begin(), old_.end(),
                            [&](const std::string& port) { return !Contains(listed, port); }),
             old_.end());
  std::vector<std::string> gone;
  for (const Seen& seen : new_)
    if (!Contains(listed, seen.port)) gone.push_back(seen.port);
  for (const std::string& port : gone) Vanish(port);
  for (const std::string& port : listed) {
    if (Contains(old_, port)) continue;
    if (std::any_of(new_.begin(), new_.end(), [&](const Seen& s) { return s.port == port; }))
      continue;
    new_.push_back({port, now});
    appeared_.push_back(port);
    // Back again: no longer one that went away.
    Erase(vanished_, port);
  }
}

std::vector<std::string> NewPorts::TakeAppeared() { return std::exchange(appeared_, {}); }

std::vector<std::string> NewPorts::TakeVanished() { return std::exchange(vanished_, {}); }

std::optional<std::string> NewPorts::Ready(WaitClock::time_point now,
                                           WaitClock::duration settle) const {
  const std::optional<WaitClock::time_point> at = NextReady(settle);
  if (!at || now < *at) return std::nullopt;
  return new_.front().port;
}

std::optional<WaitClock::time_point> NewPorts::NextReady(WaitClock::duration settle) const {
  if (new_.empty()) return std::nullopt;
  return new_.front().since + settle;
}
