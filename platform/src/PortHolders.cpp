#include "platform/PortHolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

std::vector<PortHolder> PortHolders(const std::string& path) {
  std::vector<PortHolder> holders;
  if (std::optional<PortHolder> owner = LockOwner(path)) holders.push_back(std::move(*owner));
  for (PortHolder& holder : OpenHolders(path)) {
    const bool seen = std::any_of(holders.begin(), holders.end(),
                                  [&](const PortHolder& h) { return h.pid == holder.pid; });
    if (!seen) holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace win32posix
