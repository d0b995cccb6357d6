// The terminals this process has open, for ReleaseAllPorts. Opening, setting up and closing a line
// happen under one lock, so that a release sees every line whole and nothing changes one after.
#pragma once

#include <mutex>

#include "PortRecord.h"

namespace win32posix {

// Held while a line is opened, set up or closed.
class LineChange {
 public:
  LineChange();
  // False once the process is ending: the line must be left as it is.
  bool Allowed() const { return allowed_; }
  void Track(PortRecord* port);
  void Untrack(PortRecord* port);

 private:
  std::unique_lock<std::mutex> lock_;
  bool allowed_;
};

// What CloseHandle and ReleaseAllPorts do to a line: its settings from before the open back where
// they were changed, and the exclusive flag cleared where this process set it (another's stays).
void PutLineBack(const PortRecord& port);
// Removes the port's lock file, if this process holds one.
void DropLockFile(PortRecord& port);

}  // namespace win32posix
