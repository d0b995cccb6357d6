#include "OpenHints.h"

#include "PortList.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

#include "RightsHint.h"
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

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool IsPid(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// Every other process with the device open, as "process PID (NAME)": only those whose /proc
// entries this user may read are seen.
std::vector<std::string> Holders(const std::string& device) {
  std::vector<std::string> holders;
  const std::string wanted = Canonical(device);
  const std::string self = std::to_string(getpid());
  const Dir proc(opendir("/proc"));
  if (!proc) return holders;
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsPid(entry->d_name) || self == entry->d_name) continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    const Dir fds(opendir(fdDir.c_str()));
    if (!fds) continue;
    while (const dirent* fd = readdir(fds.get())) {
      if (fd->d_name[0] == '.' || LinkTarget(fdDir + "/" + fd->d_name) != wanted) continue;
      std::string name;
      std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
      std::getline(comm, name);
      holders.push_back("process " + std::string(entry->d_name) + " (" + name + ")");
      break;
    }
  }
  return holders;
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
  rights.mode = static_cast<unsigned>(info.st_mode) & 07777u;
  const passwd* owner = getpwuid(info.st_uid);
  rights.owner = owner ? owner->pw_name : std::to_string(info.st_uid);
  const group* grp = getgrgid(info.st_gid);
  rights.group = grp ? grp->gr_name : std::to_string(info.st_gid);

  const int count = getgroups(0, nullptr);
  std::vector<gid_t> now(count > 0 ? static_cast<std::size_t>(count) : 0);
  const int got = count > 0 ? getgroups(count, now.data()) : 0;
  rights.member = getegid() == info.st_gid || Among(now.data(), got, info.st_gid);

  if (const passwd* user = getpwuid(geteuid())) {
    const std::string name = user->pw_name;
    const gid_t base = user->pw_gid;
    int listed = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(listed));
    while (getgrouplist(name.c_str(), base, groups.data(), &listed) < 0 &&
           static_cast<std::size_t>(listed) > groups.size())
      groups.resize(static_cast<std::size_t>(listed));
    rights.listed =
        Among(groups.data(), std::min<int>(listed, static_cast<int>(groups.size())), info.st_gid);
  }
  return rights;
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
      const std::optional<std::string> hint = RightsHint(device, RightsOf(info));
      if (!hint) return {};
      return {*hint};
    }
    case EBUSY: {
      std::vector<std::string> hints;
      for (const std::string& holder : Holders(device))
        hints.push_back(device + " is held by " + holder);
      if (hints.empty())
        hints.push_back("another program holds " + device +
                        " (which one this user cannot see; try fuser " + device + " as root)");
      return hints;
    }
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
