// --log FILE: the register's event log, opened by the program itself before the port is, so that
// a bad path is found out while nothing is held: the open never blocks (a FIFO), never goes
// through a link planted by another user, and takes nothing but a regular file. A log that cannot
// be opened or written never changes the check's outcome; it is reported after it. Checks on
// several threads may share one: each line is written whole, one at a time.
#pragma once

#include <mutex>
#include <string>

#include "device/Velbo.h"

#ifdef _WIN32
#include <windows.h>
#endif

class LogFile : public CVelboLogSink {
 public:
  explicit LogFile(std::string path);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opened and no write has failed yet.
  bool Usable() const;
  // Appends the line as a text file holds it (CR LF on Windows); the first failure is kept.
  void Append(const std::string& line) override;
  // What went wrong, one line for stderr with the path and the system's reason; empty when
  // nothing did.
  std::string Warning() const;

 private:
  std::string path_;
#ifdef _WIN32
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  mutable std::mutex mutex_;  // held for each line, and while the state below is read
  bool opened_ = false;
  std::string problem_;  // the first failure: "cannot open…" or "cannot write…"
};
