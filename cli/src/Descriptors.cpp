#include "Descriptors.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#endif

#ifdef _WIN32

std::size_t ChecksAtOnce(std::size_t checks) { return checks; }

#else

namespace {

// What one check holds at most at a time: its port and, while claiming it, a lock file being read
// or made or two directories of /proc; or a device server's socket and a name lookup's files.
constexpr std::size_t kPerCheck = 4;
// Left for the program's own beside the checks: the log, the catalogue, the signal watch, a busy
// port's holders looked up.
constexpr std::size_t kMargin = 16;

// Descriptors open now (/proc/self/fd, its own directory's aside); a guess where it cannot be read.
std::size_t OpenNow() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return kMargin;
  std::size_t n = 0;
  while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n > 0 ? n - 1 : 0;
}

}  // namespace

std::size_t ChecksAtOnce(std::size_t checks) {
  rlimit limit{};
  if (checks == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::max<std::size_t>(checks, 1);
  const std::size_t open = OpenNow();
  const std::size_t wanted = open + kMargin + checks * kPerCheck;
  // The system's advice for programs that need many: the soft limit up to the hard one (nothing
  // here waits in select(), which stops at 1,024). No more than the scan needs.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(limit.rlim_max, wanted);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return checks;
  const std::size_t usable = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t spare = usable > open + kMargin ? usable - open - kMargin : 0;
  return std::clamp<std::size_t>(spare / kPerCheck, 1, checks);
}

#endif
