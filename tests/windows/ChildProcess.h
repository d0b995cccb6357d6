// Runs velbo7t-check.exe as a child process, as a script on Windows would, and collects what it
// printed. The program gets no console: its output goes to pipes.
#pragma once

#include <string>
#include <vector>

#include "TextLines.h"

namespace wintest {

struct ProgramRun {
  std::string out;         // stdout, byte for byte
  std::string err;         // stderr, byte for byte
  long exitCode = -1;      // -1 when it did not end by itself
  unsigned elapsedMs = 0;  // from its start to its end

  // The first line of stderr, without its line end.
  std::string FirstErrLine() const;
};

// velbo7t-check.exe (VELBO_CHECK_PROGRAM) with `args`, in `workDir` (empty: this process's).
ProgramRun RunCheckProgram(const std::vector<std::string>& args, const std::string& workDir = {});

// A folder of its own under the system's temporary folder, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace wintest
