// A program under test run to its end: what it printed and how it ended. One type on both systems:
// a POSIX implementation (ChildProcess.cpp, which has more ways to start a program, ChildProcess.h)
// and a Win32 one (tests/windows/ProgramRunWin32.cpp), with the program given no console.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "TextLines.h"

struct ProgramRun {
  std::string out;    // stdout, byte for byte
  std::string err;    // stderr, byte for byte
  int exitCode = -1;  // -1 when it did not exit by itself
  bool timedOut = false;
  std::chrono::milliseconds elapsed{0};  // from its start to its end
  std::chrono::milliseconds cpu{0};      // user and system time the program used
  // The most memory it held at once (its largest resident set, KiB; POSIX only, else 0). On
  // Linux no less than the test's own at the fork.
  long peakKb = 0;

  // The first line of stderr, without its line end (CR LF or LF).
  std::string FirstErrLine() const;
};

// `argv` (the program, then its arguments) run to its end in `workDir` (empty: this process's),
// or killed once `timeout` passes.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::string& workDir = {});
