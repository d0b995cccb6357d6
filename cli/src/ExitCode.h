// velbo7t-check's exit codes, every one of them: the one table the program and its scan decide by.
#pragma once

#include <vector>

#include "CheckPort.h"
#include "check/LinkCheck.h"

namespace exitcode {

constexpr int kIdentified = 0;  // also a command done as asked (--help, --version, --list)
constexpr int kNoLink = 1;
constexpr int kNotOpened = 2;
constexpr int kUsage = 64;         // sysexits' EX_USAGE
constexpr int kInternal = 70;      // EX_SOFTWARE
constexpr int kOutputFailed = 74;  // EX_IOERR: the result could not be written

// A wait: no new port within its time; the new port went away before its check, or is the console.
constexpr int kNoNewPort = kNoLink;
constexpr int kNewPortUnusable = kNotOpened;

// Stopped by a signal: 128 and its number, as a shell tells it (130 SIGINT, 143 SIGTERM, 129
// SIGHUP). Windows' console events are told as theirs: Ctrl+C and Ctrl+Break as SIGINT, the
// console closing as SIGHUP.
constexpr int StoppedBy(int signal) { return 128 + signal; }
constexpr int kSigint = 2;
constexpr int kSighup = 1;

// 0 identified, 1 no link to the register, 2 the port cannot be opened.
inline int Of(LinkCheckOutcome::Kind kind) {
  switch (kind) {
    case LinkCheckOutcome::Identified:
      return kIdentified;
    case LinkCheckOutcome::LinkFailed:
      return kNoLink;
    case LinkCheckOutcome::OpenFailed:
      break;
  }
  return kNotOpened;
}

// A scan: 0 a register on some port, 1 none but some port opened, 2 no port opened (a port left
// alone counts as not opened).
inline int OfScan(const std::vector<ScanRow>& rows) {
  bool opened = false;
  for (const ScanRow& row : rows) {
    if (row.outcome.kind == LinkCheckOutcome::Identified) return kIdentified;
    if (row.outcome.kind == LinkCheckOutcome::LinkFailed) opened = true;
  }
  return opened ? kNoLink : kNotOpened;
}

}  // namespace exitcode
