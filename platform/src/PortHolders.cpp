#include "platform/PortHolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "LockFile.h"
#include "Processes.h"

namespace win32posix {

std::vector<PortHolder> OpenHolders(const std::string& path) {
  std::vector<PortHolder> holders;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return holders;
  for (long pid : ProcessesHolding(info.st_rdev)) holders.push_back({pid, ProcessName(pid)});
  return holders;
}

std::optional<PortHolder> LockOwner(const std::string& path) {
  const std::optional<long> pid = LockFilePid(LockFilePath(path));
  if (!pid || *pid == getpid() || !ProcessLives(*pid)) return std::nullopt;
  return PortHolder{*pid, ProcessName(*pid)};
}

PortHolding FindPortHolding(const std::string& path) {
  PortHolding holding;
  holding.open = OpenHolders(path);
  holding.lockOwner = LockOwner(path);
  if (holding.lockOwner) holding.lockFile = LockFilePath(path);
  return holding;
}

std::vector<PortHolder> PortHolders(const std::string& path) {
  return FindPortHolding(path).Everyone();
}

}  // namespace win32posix
