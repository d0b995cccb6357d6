/*
 * Picks the advice by testing the mode from the widest rights to the narrowest: others, then the
 * group, then the owner.
 */
#include "RightsHint.h"

#include <cstdio>

#include "Messages.h"

namespace {

constexpr unsigned kOwnerRw = 0600;
constexpr unsigned kGroupRw = 0060;
constexpr unsigned kOtherRw = 0006;

// Both bits must be set: a group that may only read, as in 0640, does not count, since 0640 & 0060
// is 0040.
bool Has(unsigned mode, unsigned bits) { return (mode & bits) == bits; }

}  // namespace

std::string ModeText(const DeviceRights& rights) {
  // Four octal digits at most after the mask, and the closing zero.
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", rights.mode & 07777u);
  return std::string(octal) + " " + rights.owner + ":" + rights.group;
}

std::optional<std::string> RightsHint(const std::string& device, const DeviceRights& rights) {
  if (Has(rights.mode, kOtherRw)) return std::nullopt;
  if (Has(rights.mode, kGroupRw)) {
    // With 0660, a member in this login already has the rights, so the cause lies elsewhere; one
    // only listed needs a new login.
    if (rights.member) return std::nullopt;
    if (rights.listed)
      return Fill(tr("the user is in group {1}, which may use {2}, but not yet in this login: "
                     "log in again"),
                  {rights.group, device});
    return Fill(tr("the user has no rights to {1}, which group {2} may use: add the user to "
                   "that group (usermod -aG {2} USER) and log in again"),
                {device, rights.group});
  }
  if (Has(rights.mode, kOwnerRw))
    return Fill(tr("the user has no rights to {1}: its mode ({2}) lets only its owner {3} read "
                   "and write it"),
                {device, ModeText(rights), rights.owner});
  return Fill(tr("the user has no rights to {1}: its mode ({2}) lets nobody but root read and "
                 "write it"),
              {device, ModeText(rights)});
}
