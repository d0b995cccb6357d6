// Runs the real velbo7t-check binary as a child process and collects what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

// The program under test with `args`, in `workDir` (empty: this process's); killed when it runs
// past `timeout`.
ProgramRun RunCheckProgram(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10),
                           const std::string& workDir = {});
ProgramRun RunCheckProgram(const std::vector<std::string>& args, const ProgramSetup& setup);

// The program under test with a pseudo-terminal as its stderr: it sees a terminal there.
ProgramRun RunCheckProgramOnTerminal(const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The path of the program under test.
std::string CheckProgramPath();
