// What the POSIX layer keeps for one open device, and the helpers its calls share.
#pragma once

#include <linux/serial.h>
#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "LockFile.h"
#include "platform/win32_posix.h"

namespace win32posix {

// A handle is the address of one of these. Besides the descriptor it keeps what termios has no
// place for: the time-outs ReadFile and WriteFile follow, and the DCB as last set, whose fields
// without a termios counterpart GetCommState hands back unchanged.
struct PortRecord {
  int fd = -1;                 // -1 once closed (under `change`)
  bool terminal = false;       // a plain file is opened too, and reads to its end
  termios found{};             // a terminal's settings before the open, given back at the close
  bool lineChanged = false;    // the settings were changed since: `found` is to be put back
  bool exclusiveOurs = false;  // this process set the terminal's exclusive flag
  LockFiles lockFiles;         // its UUCP lock and the file that becomes it, named at the claim
  std::string lockMissed;      // the lock file that could not be taken for it; "" for none
  int lockMissedError = 0;     // why (EACCES, ...)
  COMMTIMEOUTS timeouts{};
  DCB kept{};
  // The driver's line-error counts at the open or the last ClearCommError; none when it keeps none.
  std::optional<serial_icounter_struct> counted;
  std::timed_mutex change;  // held while the line is opened, set up or closed (OpenPorts.h)
  std::atomic<pthread_t> changer{};  // the thread holding `change`, while one does
  bool putBack = false;              // by ReleaseAllPorts, which alone reads and writes it
};

// The record behind `h`, or nullptr with the last error set to EBADF.
PortRecord* PortOf(HANDLE h);
// Stores `err` as the calling thread's last error and gives FALSE, as a failed call does.
BOOL Fail(int err);
// Whether the record's descriptor is a terminal; if not, the last error says why (ENOTTY).
bool IsTerminal(const PortRecord& port);
// Turns `lines` (TIOCM_DTR, TIOCM_RTS) off; a device without modem lines has nothing to turn off
// and succeeds.
BOOL ClearModemLines(int fd, int lines);

}  // namespace win32posix
