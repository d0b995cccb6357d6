/*
 * Turns the system error of a failed open into lines of advice. FindHolding looks up the holders
 * of a port refused as busy, and the caller hands that result to OpenFailureHints, which passes it
 * on to the platform's SystemHints instead of searching again. On Windows two error codes have
 * advice and no holder is known. Elsewhere a missing device leads to the ports present, a refused
 * one to its mode and the user's groups, a busy one to its holders, and a lack of file descriptors
 * to the limit that was hit. Any other code gives no lines.
 */
#include "OpenHints.h"

#include <cstdio>

#include "Messages.h"
#include "PortList.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "Grabbers.h"
#include "platform/PortHolders.h"
#endif

namespace {

constexpr unsigned kOwnerRw = 0600;
constexpr unsigned kGroupRw = 0060;
constexpr unsigned kOtherRw = 0006;

// All of `bits` must be set: mode 0640 has 0040 of the group's 0060, so a group that may only read
// does not count as one that lets the user in.
bool Has(unsigned mode, unsigned bits) { return (mode & bits) == bits; }

// What a technician may try instead of a name that is not there; the console, as --list marks it,
// is no port for a register.
std::string PresentPorts() {
  const std::vector<PortInfo> ports = ListPorts();
  if (ports.empty()) return tr("this machine has no serial ports (velbo7t-check --list)");
  std::string names;
  for (const PortInfo& info : ports)
    names += (names.empty() ? "" : ", ") +
             (info.console ? Fill(tr("{1} (the console)"), {info.port}) : info.port);
  return Fill(tr("the ports present: {1} (velbo7t-check --list)"), {names});
}

// Windows reports a serial port that is already open as access denied, so the code for "busy"
// differs by platform. The kind is tested too: the same number in another kind of outcome is not a
// refused open.
bool RefusedAsBusy(const LinkCheckOutcome& outcome) {
#ifdef _WIN32
  const bool busy = outcome.systemError == ERROR_ACCESS_DENIED;
#else
  const bool busy = outcome.systemError == EBUSY;
#endif
  return outcome.kind == LinkCheckOutcome::OpenFailed && busy;
}

#ifdef _WIN32

// Windows tells only the program that opens a port who holds it.
PortHolding SystemHolding(const std::string&) { return {}; }

// The holding goes unused, since on Windows SystemHolding returns an empty one.
std::vector<std::string> SystemHints(const LinkCheckOutcome& outcome,
                                     const std::optional<PortHolding>&) {
  switch (outcome.systemError) {
    case ERROR_FILE_NOT_FOUND:
      return {tr("this machine has no port of that name"), PresentPorts()};
    case ERROR_ACCESS_DENIED:
      // Windows opens a serial port for one program at a time.
      return {tr("the port is open in another program: close it there, or pick another port")};
    default:
      return {};
  }
}

#else

PortHolding SystemHolding(const std::string& device) { return win32posix::FindPortHolding(device); }

std::string Named(const PortHolder& holder) {
  return Fill(tr("process {1} ({2})"), {std::to_string(holder.pid), holder.name});
}

// How many of the processes holding a port are named one a line; the rest are counted.
constexpr std::size_t kHoldersNamed = 5;

// Who has the device: the processes holding it open, a living lock file's owner, or a lock file
// that names no process, which is never removed: only a person can tell whose it is.
std::vector<std::string> BusyHints(const std::string& device, const PortHolding& holding) {
  std::vector<std::string> hints;
  // With seven processes holding the port, five get a line each and one more line counts the other
  // 2.
  const std::size_t named = std::min(holding.open.size(), kHoldersNamed);
  for (std::size_t i = 0; i < named; ++i)
    hints.push_back(Fill(tr("{1} is in use by another program: {2} has it open"),
                         {device, Named(holding.open[i])}));
  if (const std::size_t more = holding.open.size() - named)
    hints.push_back(
        Fill(trn("and {1} more process has it open", "and {1} more processes have it open", more),
             {std::to_string(more)}));
  const std::optional<PortHolder>& owner = holding.lockOwner;
  // An owner that also has the port open is already named or counted in the lines above.
  if (owner && !holding.LockOwnerHasItOpen())
    hints.push_back(Fill(tr("{1} is in use by another program: {2} holds its lock file {3}"),
                         {device, Named(*owner), holding.lockFile}));
  if (!owner && !holding.lockFile.empty())
    hints.push_back(
        Fill(tr("{1} is taken by a lock file {2} that names no process; remove it if no "
                "program uses the port"),
             {device, holding.lockFile}));
  // This hint alone is enough to keep the general texts below from being given.
  if (const auto grabber = BusyGrabberHint(device, holding)) hints.push_back(*grabber);
  if (!hints.empty()) return hints;
  // Nobody was found. Root may look into every process, so its text does not suggest trying again
  // as root, as the other user's does.
  if (geteuid() == 0)
    return {Fill(tr("{1} is in use by another program, which took it for exclusive use; no "
                    "process shows it open now (fuser {1} may tell more)"),
                 {device})};
  return {Fill(tr("another program holds {1} (which one this user cannot see; try fuser {1} as "
                  "root)"),
               {device})};
}

// Whether `gid` is among `count` groups.
bool Among(const gid_t* groups, int count, gid_t gid) {
  for (int i = 0; i < count; ++i)
    if (groups[i] == gid) return true;
  return false;
}

// The device's mode, owner and group, and where this process's user stands with that group: in
// it per the group database, and in it in this login.
DeviceRights RightsOf(const struct stat& info) {
  DeviceRights rights;
  // Drops the file type bits: a character device's 020660 becomes 0660.
  rights.mode = static_cast<unsigned>(info.st_mode) & 07777u;
  // getpwuid may reuse its storage on the next call, so the name is copied into `rights` before
  // the user's own entry is fetched below.
  const passwd* owner = getpwuid(info.st_uid);
  rights.owner = owner ? owner->pw_name : std::to_string(info.st_uid);
  const group* grp = getgrgid(info.st_gid);
  rights.group = grp ? grp->gr_name : std::to_string(info.st_gid);

  // The first call only asks for the number of groups. If either call fails, Among gets a count of
  // zero or less and finds nothing.
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> now(count > 0 ? static_cast<std::size_t>(count) : 0);
  const int got = count > 0 ? getgroups(count, now.data()) : 0;
  // The effective group is tested on its own because getgroups may leave it out of its list.
  rights.member = getegid() == info.st_gid || Among(now.data(), got, info.st_gid);

  // A user without an entry in the database leaves `listed` false.
  if (const passwd* user = getpwuid(geteuid())) {
    const std::string name = user->pw_name;
    const gid_t base = user->pw_gid;
    int listed = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(listed));
    // When the room is too small, getgrouplist fails and sets `listed` to the number needed: with
    // 20 groups the vector grows from 16 to 20 and the next call succeeds. A failure that asks for
    // no more room ends the loop, which would otherwise never stop.
    while (getgrouplist(name.c_str(), base, groups.data(), &listed) < 0 &&
           static_cast<std::size_t>(listed) > groups.size())
      groups.resize(static_cast<std::size_t>(listed));
    // After a failed last call `listed` need not match the vector, so the smaller of the two
    // bounds the search.
    rights.listed =
        Among(groups.data(), std::min<int>(listed, static_cast<int>(groups.size())), info.st_gid);
  }
  return rights;
}

std::vector<std::string> SystemHints(const LinkCheckOutcome& outcome,
                                     const std::optional<PortHolding>& busy) {
  const std::string& device = outcome.device;
  switch (outcome.systemError) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      // What is known of the port's disappearance comes before the list of ports to try instead.
      if (const auto grabbed = VanishedPortHint(device)) return {*grabbed, PresentPorts()};
      return {PresentPorts()};
    case EACCES:
    case EPERM: {
      struct stat info {};
      // Without the device's mode and owner there is nothing to base advice on.
      if (stat(device.c_str(), &info) != 0) return {};
      const std::optional<std::string> hint = RightsHint(device, RightsOf(info));
      if (!hint) return {};
      return {*hint};
    }
    case EBUSY:
      // Without a holding an empty one stands in, so BusyHints can still fall back to its general
      // text.
      return BusyHints(device, busy ? *busy : PortHolding{});
    // This process or the system ran short, not the port: nobody else is named.
    case EMFILE:
      return {
          tr("velbo7t-check has as many files open as its limit allows (ulimit -n): raise "
             "the limit, or check fewer ports at once")};
    case ENFILE:
      return {
          tr("the system has as many files open as it allows (fs.file-max): close other "
             "programs, or raise that limit")};
    default:
      return {};
  }
}

#endif

}  // namespace

// No value means the port was not refused as busy; an empty PortHolding means it was, but nobody
// was found.
std::optional<PortHolding> FindHolding(const LinkCheckOutcome& outcome) {
  if (!RefusedAsBusy(outcome)) return std::nullopt;
  return SystemHolding(outcome.device);
}

std::optional<PortHolder> BusyHolder(const std::optional<PortHolding>& holding) {
  if (!holding) return std::nullopt;
  const std::vector<PortHolder> everyone = holding->Everyone();
  if (everyone.empty()) return std::nullopt;
  return everyone.front();
}

std::vector<std::string> OpenFailureHints(const LinkCheckOutcome& outcome,
                                          const std::optional<PortHolding>& busy) {
  // Error 0 carries no system cause to explain.
  if (outcome.kind != LinkCheckOutcome::OpenFailed || outcome.systemError == 0) return {};
  return SystemHints(outcome, busy);
}

std::string InUseWords(const PortHolder& holder) {
  return Fill(tr("in use by another program: process {1} ({2})"),
              {std::to_string(holder.pid), holder.name});
}

std::string ModeText(const DeviceRights& rights) {
  char octal[8];
  // The mask keeps the number to four octal digits, which fit the buffer with the closing zero;
  // the padding shows mode 060 as "0060".
  std::snprintf(octal, sizeof octal, "%04o", rights.mode & 07777u);
  return std::string(octal) + " " + rights.owner + ":" + rights.group;
}

// Goes from the widest rights to the narrowest and stops at the first that allow both reading and
// writing. For a user outside the group, 0666 gives no advice, 0660 the advice on the group, 0600
// names the owner, and 0440 ends at the last text.
std::optional<std::string> RightsHint(const std::string& device, const DeviceRights& rights) {
  if (Has(rights.mode, kOtherRw)) return std::nullopt;
  if (Has(rights.mode, kGroupRw)) {
    // This login already has the group's rights, so the mode is not what refused the user.
    if (rights.member) return std::nullopt;
    // The state after usermod and before the next login: the database has the user in the group,
    // but the running process still carries its old groups.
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
