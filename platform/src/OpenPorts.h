// The terminals this process has open, for ReleaseAllPorts. Opening, setting up and closing a line
// happen under that line's own lock, so that a release sees every line whole and nothing changes
// one after; a driver call that never returns holds its own line only, never the others nor the
// release.
#pragma once

#include <mutex>

#include "PortRecord.h"

namespace win32posix {

// Held while one line is claimed, set up or closed, the record naming the thread that holds it.
class LineChange {
 public:
  explicit LineChange(PortRecord& port);
  ~LineChange();
  LineChange(const LineChange&) = delete;
  LineChange& operator=(const LineChange&) = delete;
  // False once the process is ending: the line must be left as it is.
  bool Allowed() const { return allowed_; }

 private:
  PortRecord& port_;
  std::unique_lock<std::timed_mutex> lock_;
  bool allowed_;
};

// A line is tracked (with its descriptor and lock files) before its lock file is made and before
// it is first changed, under its LineChange, and untracked once its descriptor is closed and its
// lock files are gone, with its line's lock free. Track refuses, and tracks nothing, once a
// release has begun.
bool Track(PortRecord* port);
void Untrack(PortRecord* port);

// A terminal's settings from before the open back, if they were changed since (and from then on
// it counts as unchanged). Under the line's LineChange.
void PutSettingsFound(PortRecord& port);
// The exclusive flag cleared if this process set it (another's stays). Under the line's
// LineChange: with the lock file it is what the open claimed, let go of at the close and by
// ReleaseAllPorts.
void ClearExclusive(PortRecord& port);
// Removes the port's lock file, if this process holds one, and the file it was made from:
// whenever the record is tracked, under the line's lock or not (a release that cannot take it).
void DropLockFile(PortRecord& port);

}  // namespace win32posix
