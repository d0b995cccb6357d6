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
  int shortage = 0;  // those missed for it are not named: nobody is named who does not hold it
  for (long pid : ProcessesHolding(info.st_rdev, shortage))
    holders.push_back({pid, ProcessName(pid)});
  return holders;
}

std::optional<LockHolding> LockHolder(const std::string& path) {
  const std::string file = LockFilePath(path);
  const LockFound found = ReadLockFile(file);
  if (found.kind == LockFound::NoProcess) return LockHolding{file, std::nullopt};
  // A file this process could not read is nobody's as far as it knows.
  if (found.kind != LockFound::Pid || found.pid == getpid() || !ProcessLives(found.pid))
    return std::nullopt;
  return LockHolding{file, PortHolder{found.pid, ProcessName(found.pid)}};
}

PortHolding FindPortHolding(const std::string& path) {
  PortHolding holding;
  holding.open = OpenHolders(path);
  if (std::optional<LockHolding> lock = LockHolder(path)) {
    holding.lockOwner = std::move(lock->owner);
    holding.lockFile = std::move(lock->file);
  }
  return holding;
}

std::vector<PortHolder> PortHolders(const std::string& path) {
  return FindPortHolding(path).Everyone();
}

}  // namespace win32posix
