// Runs the real velbo7t-check binary as a child process and collects what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  std::string out;  // stdout, byte for byte
  std::string err;  // stderr, byte for byte
  int exitCode = -1;  // -1 when it did not exit by itself
  bool timedOut = false;
  std::chrono::milliseconds elapsed{0};
  std::chrono::milliseconds cpu{0};  // user and system time the program used
};

// The program under test with `args`, in `workDir` (empty: this process's); killed when it runs
// past `timeout`.
ProgramRun RunCheckProgram(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10),
                           const std::string& workDir = {});

// How the program is started beyond its arguments, for the cases an unkind user makes.
struct ProgramSetup {
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  std::string workDir;                         // empty: this process's
  bool stderrTerminal = false;                 // a pseudo-terminal as its stderr
  std::optional<uid_t> user;                   // run as this user and group id (the test is root)
  std::optional<unsigned long> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  std::optional<std::string> stdoutFile;       // stdout opened on this file; "" closes it
  std::function<void(pid_t)> whileRunning;     // called once the program has started
};

ProgramRun RunCheckProgram(const std::vector<std::string>& args, const ProgramSetup& setup);

// Any program, looked up on PATH unless `argv[0]` holds a slash, with the same collection.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::string& workDir = {});
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramSetup& setup);

// The program under test with a pseudo-terminal as its stderr: it sees a terminal there.
ProgramRun RunCheckProgramOnTerminal(const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The path of the program under test.
std::string CheckProgramPath();

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
