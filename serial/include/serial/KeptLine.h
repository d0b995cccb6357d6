// The line settings a system port had when it was opened, put back before its close, on both
// systems: Windows keeps whatever a port was last set to after its close, and the open on Linux
// makes the line raw itself (platform/SettingsAtOpen.h). For a process ending on a stop signal or
// console event, RestoreAllLines puts back every port at once.
#pragma once

#include <cstddef>

#include "winapi.h"

#ifndef _WIN32
#include <termios.h>

#include <optional>
#endif

class KeptLine {
 public:
  KeptLine() = default;
  // Forgets what it keeps and leaves the line as it is.
  ~KeptLine();
  KeptLine(const KeptLine&) = delete;
  KeptLine& operator=(const KeptLine&) = delete;

  // Remembers what the freshly opened `port` held before this process changed it (Windows: its
  // DCB and time-outs; Linux: its terminal settings). A port whose settings cannot be read (no
  // serial device) is not remembered, and nothing is put back for it. Leaves the last error alone.
  void Keep(HANDLE port);
  // Puts back what was remembered, if anything, and forgets it: before the port's close. Leaves the
  // last error alone.
  void PutBack();

 private:
  HANDLE port_ = INVALID_HANDLE_VALUE;  // the port remembered; INVALID_HANDLE_VALUE for none
#ifndef _WIN32
  std::optional<termios> found_;
#endif
};

// Every open system port back as this process found it, for the one thread that handles a stop
// (Ctrl+C, SIGTERM, ...) just before the process ends; the ports stay open. On Linux the exclusive
// flag and the lock go too, and no port can be opened or set up after it (platform/ReleasePorts.h);
// there it may also run in a signal handler, for a process with no thread to spare for its stops.
// Gives how many ports.
std::size_t RestoreAllLines();
