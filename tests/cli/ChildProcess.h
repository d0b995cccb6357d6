// Runs the real velbo7t-check binary as a child process and collects what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ProgramRun {
  std::string out;  // stdout, byte for byte
  std::string err;  // stderr, byte for byte
  int exitCode = -1;  // -1 when it did not exit by itself
  bool timedOut = false;
  std::chrono::milliseconds elapsed{0};
};

// The program under test with `args`, in `workDir` (empty: this process's); killed when it runs
// past `timeout`.
ProgramRun RunCheckProgram(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10),
                           const std::string& workDir = {});

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
