// Child processes for the tests: a program run to its end with all it printed collected, a
// program kept running while the test talks to it, and a function run in a forked copy of the
// test. One way of starting, waiting for and stopping them all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"

// How a program is started beyond its arguments, for the cases an unkind user makes.
struct ProgramSetup {
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
  std::string workDir;                         // empty: this process's
  bool stdinPipe = false;                      // a pipe the test holds (else /dev/null)
  bool stderrTerminal = false;                 // a pseudo-terminal as its stderr
  std::optional<uid_t> user;                   // run as this user and group id (the test is root)
  std::optional<unsigned long> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  std::optional<std::string> stdoutFile;       // stdout opened on this file; "" closes it
  std::function<void(pid_t)> whileRunning;     // called once the program has started
};

// A child process: a program looked up on PATH unless `argv[0]` holds a slash, its stdout and
// stderr on pipes; or `body` in a forked copy of this process, exiting with what it returns.
// Killed and reaped if it is still running when this goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ProgramSetup& setup);
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The read ends of its stdout and stderr (-1 for a forked function).
  int Stdout() const { return out_; }
  int Stderr() const { return err_; }
  void CloseStdin();
  void Signal(int sig) const;

  // Its exit status (0..255, or 128 + the signal that ended it), or nothing while it is still
  // running when `limit` passes.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Waits for its end however long that takes: the raw wait status (-1 if the wait failed) and
  // the resources it used.
  int Reap(struct rusage* usage = nullptr);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// `argv` run to its end as `setup` says, with what it printed (RunProgram of ProgramRun.h is
// this with a time-out and a folder alone).
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramSetup& setup);

// Runs `body` in a forked child process and gives its exit status (0..255), or -1 if it did not
// exit by itself. For what may only happen once in a process, or must not touch this one.
int InChild(const std::function<int()>& body);
