// The terminals this process has open, for ReleaseAllPorts. Opening, setting up and closing a line
// happen under that line's own lock, so that a release sees every line whole and nothing changes
// one after; a driver call that never returns holds its own line only, never the others nor the
// release.
#pragma once

#include <mutex>

#include "PortRecord.h"

namespace win32posix {

// Held while one line is opened, set up or closed.
class LineChange {
 public:
  explicit LineChange(PortRecord& port);
  // False once the process is ending: the line must be left as it is.
  bool Allowed() const { return allowed_; }

 private:
  std::unique_lock<std::timed_mutex> lock_;
  bool allowed_;
};

// A line is tracked before it is first changed (under its LineChange) and untracked before its
// record goes; a release puts back what the tracked lines hold.
void Track(PortRecord* port);
void Untrack(PortRecord* port);

// What CloseHandle and ReleaseAllPorts do to a line: its settings from before the open back, and
// exclusive use cleared.
void PutLineBack(const PortRecord& port);

}  // namespace win32posix
