#include "OpenHints.h"

#include "PortList.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/PortHolders.h"
#endif

namespace {

// What a technician may try instead of a name that is not there.
std::string PresentPorts() {
  const std::vector<PortInfo> ports = ListPorts();
  if (ports.empty()) return "this machine has no serial ports (velbo7t-check --list)";
  std::string names;
  for (const PortInfo& info : ports) names += (names.empty() ? "" : ", ") + info.port;
  return "the ports present: " + names + " (velbo7t-check --list)";
}

#ifdef _WIN32

std::vector<std::string> SystemHints(const LinkCheckOutcome& outcome) {
  switch (outcome.systemError) {
    case ERROR_FILE_NOT_FOUND:
      return {"this machine has no port of that name", PresentPorts()};
    case ERROR_ACCESS_DENIED:
      // Windows opens a serial port for one program at a time.
      return {"the port is open in another program: close it there, or pick another port"};
    default:
      return {};
  }
}

#else

std::string Named(const win32posix::PortHolder& holder) {
  return "process " + std::to_string(holder.pid) + " (" + holder.name + ")";
}

// Who has the device: the processes holding it open, and a living lock file's owner.
std::vector<std::string> BusyHints(const std::string& device) {
  std::vector<std::string> hints;
  const std::vector<win32posix::PortHolder> holders = win32posix::OpenHolders(device);
  for (const win32posix::PortHolder& holder : holders)
    hints.push_back(device + " is held by " + Named(holder));
  const std::optional<win32posix::PortHolder> owner = win32posix::LockOwner(device);
  const bool listed = owner && std::any_of(holders.begin(), holders.end(),
                                           [&](const auto& h) { return h.pid == owner->pid; });
  if (owner && !listed)
    hints.push_back(device + " is in use by another program: " + Named(*owner) +
                    " holds its lock file " + win32posix::LockFilePath(device));
  if (!hints.empty()) return hints;
  if (geteuid() == 0)
    return {device + " is in use by another program, which took it for exclusive use; no " +
            "process shows it open now (fuser " + device + " may tell more)"};
  return {"another program holds " + device + " (which one this user cannot see; try fuser " +
          device + " as root)"};
}

std::vector<std::string> SystemHints(const LinkCheckOutcome& outcome) {
  const std::string& device = outcome.device;
  switch (outcome.systemError) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return {PresentPorts()};
    case EACCES:
    case EPERM: {
      struct stat info {};
      if (stat(device.c_str(), &info) != 0) return {};
      const group* owner = getgrgid(info.st_gid);
      const std::string name = owner ? owner->gr_name : std::to_string(info.st_gid);
      return {"the user has no rights to " + device + ", which group " + name +
              " may use: add the user to that group (usermod -aG " + name +
              " USER) and log in again"};
    }
    case EBUSY:
      return BusyHints(device);
    default:
      return {};
  }
}

#endif

}  // namespace

std::vector<std::string> OpenFailureHints(const LinkCheckOutcome& outcome) {
  if (outcome.kind != LinkCheckOutcome::OpenFailed || outcome.systemError == 0) return {};
  return SystemHints(outcome);
}
