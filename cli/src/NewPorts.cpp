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
  // A port of the start that the system removed (or added again, which it does only after a
  // removal) is new when it is listed: a re-plug between two listings still counts.
  for (const PortChange& change : changes) {
    Erase(old_, change.port);
    if (change.added) {
      if (!Contains(told_, change.port)) told_.push_back(change.port);
    } else if (Contains(told_, change.port)) {
      // Came and went between two listings: said as one that went away all the same.
      Erase(told_, change.port);
      if (!Contains(vanished_, change.port)) vanished_.push_back(change.port);
    } else {
      Vanish(change.port);
    }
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
    Erase(told_, port);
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
