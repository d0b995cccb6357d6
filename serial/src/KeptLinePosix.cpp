#include "platform/ReleasePorts.h"
#include "platform/SettingsAtOpen.h"
#include "serial/KeptLine.h"

KeptLine::~KeptLine() = default;

void KeptLine::Keep(HANDLE port) {
  found_ = win32posix::SettingsBeforeOpen(port);
  port_ = found_ ? port : INVALID_HANDLE_VALUE;
}

void KeptLine::PutBack() {
  if (found_) {
    const DWORD error = GetLastError();
    // Refused once the process is ending: its release has put the line back already.
    win32posix::PutSettingsBack(port_, *found_);
    SetLastError(error);
  }
  found_.reset();
  port_ = INVALID_HANDLE_VALUE;
}

std::size_t RestoreAllLines() { return win32posix::ReleaseAllPorts(); }
