#include "CheckProgram.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace wintest {
namespace {

std::string ProgramPath() {
  const char* path = std::getenv("VELBO_CHECK_PROGRAM");
  if (!path || !*path) throw std::runtime_error("VELBO_CHECK_PROGRAM is not set");
  std::string windows = path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

}  // namespace

ProgramRun RunCheckProgram(const std::vector<std::string>& args, const std::string& workDir) {
  std::vector<std::string> argv{ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Far above any run's own time-outs: a program that hangs is killed.
  return RunProgram(argv, std::chrono::seconds(60), workDir);
}

}  // namespace wintest
