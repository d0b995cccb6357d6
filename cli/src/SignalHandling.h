// The signals that would end velbo7t-check in the middle of a check. SIGINT, SIGTERM and SIGHUP
// (on Windows Ctrl+C, Ctrl+Break and the console closing) stop it cleanly wherever it is: every
// port the process holds, on any thread, goes back as it was found (line settings, exclusive use,
// lock), one line of its own on stderr says what stopped it (and that the port is released when
// one was held), and the exit status is 128 plus the signal's
// number (130, 143, 129). A stop signal ignored when the program started (nohup, a shell's
// background job) stays ignored. SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a
// file-size limit becomes a failed write the program reports.
#pragma once

#include <memory>

#include "TextOutput.h"

class SignalHandling {
 public:
  // Before any other thread starts: threads started later inherit the blocked signals. The stop
  // line goes out through `out`, which must outlive this.
  explicit SignalHandling(TextOutput& out);
  ~SignalHandling();
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;

 private:
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};
