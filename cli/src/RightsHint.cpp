#include "RightsHint.h"

#include <cstdio>

namespace {

constexpr unsigned kOwnerRw = 0600;
constexpr unsigned kGroupRw = 0060;
constexpr unsigned kOtherRw = 0006;

bool Has(unsigned mode, unsigned bits) { return (mode & bits) == bits; }

}  // namespace

std::string ModeText(const DeviceRights& rights) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", rights.mode & 07777u);
  return std::string(octal) + " " + rights.owner + ":" + rights.group;
}

std::optional<std::string> RightsHint(const std::string& device, const DeviceRights& rights) {
  if (Has(rights.mode, kOtherRw)) return std::nullopt;
  if (Has(rights.mode, kGroupRw)) {
    if (rights.member) return std::nullopt;
    if (rights.listed)
      return "the user is in group " + rights.group + ", which may use " + device +
             ", but not yet in this login: log in again";
    return "the user has no rights to " + device + ", which group " + rights.group +
           " may use: add the user to that group (usermod -aG " + rights.group +
           " USER) and log in again";
  }
  if (Has(rights.mode, kOwnerRw))
    return "the user has no rights to " + device + ": its mode (" + ModeText(rights) +
           ") lets only its owner " + rights.owner + " read and write it";
  return "the user has no rights to " + device + ": its mode (" + ModeText(rights) +
         ") lets nobody but root read and write it";
}
