// velbo7t-check.exe run as a child process, as a script on Windows would: no console, its output
// on pipes.
#pragma once

#include <string>
#include <vector>

#include "ProgramRun.h"

namespace wintest {

// velbo7t-check.exe (VELBO_CHECK_PROGRAM) with `args`, in `workDir` (empty: this process's).
ProgramRun RunCheckProgram(const std::vector<std::string>& args, const std::string& workDir = {});

}  // namespace wintest
