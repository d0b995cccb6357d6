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

std::optional<LockHolding> LockHolder(const std::string& path) {
  const std::string file = LockFilePath(path);
  const LockFound found = ReadLockFile(file);
  if (found.kind == LockFound::NoProcess) return LockHolding{file, std::nullopt};
  if (found.kind == LockFound::Absent || found.pid == getpid() || !ProcessLives(found.pid))
    return std::nullopt;
  return LockHolding{file, PortHolder{found.pid, ProcessName(found.pid)}};
}

std::vector<PortHolder> PortHolders(const std::string& path) {
  std::vector<PortHolder> holders;
  std::optional<LockHolding> lock = LockHolder(path);
  if (lock && lock->owner) holders.push_back(std::move(*lock->owner));
  for (PortHolder& holder : OpenHolders(path)) {
    const bool seen = std::any_of(holders.begin(), holders.end(),
                                  [&](const PortHolder& h) { return h.pid == holder.pid; });
    if (!seen) holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace win32posix
