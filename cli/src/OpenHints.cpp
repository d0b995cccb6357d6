#include "OpenHints.h"

#include "PortList.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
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
