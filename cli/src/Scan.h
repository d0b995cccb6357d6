// --scan: the connection check on many ports at once. Each port has a thread of its own with its
// own port and device objects; nothing below the check is shared between them but the log file,
// whose lines are written one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"
#include "check/LinkCheck.h"

struct ScanSettings {
  bool trace = false;
  std::optional<std::string> logFile;  // set: every port's event log goes there
  CVelboLogSink* logSink = nullptr;    // not owned; set: the log's lines go there, not to a file
  TextEncoding encoding = TextEncoding::Console;
};

struct ScanRow {
  LinkCheckOutcome outcome;  // its port as the single check shows it
  std::string trace;         // the port's --trace lines, when asked for
  // Why the port was left alone; empty when it was checked. A port left alone was not opened:
  // its outcome is OpenFailed with nothing else in it.
  std::string skipped;
};

// Called as each check ends, never two at a time: how many have ended, of how many.
using ScanProgress = std::function<void(std::size_t done, std::size_t total)>;

// The check on every port (in the single check's forms: a number n for COMn, or a device name),
// all at once. The rows come in the order of `ports`, after every check has ended.
std::vector<ScanRow> ScanPorts(const std::vector<std::string>& ports, const ScanSettings& settings,
                               const ScanProgress& progress = {});

// 0 a register on some port, 1 none but some port opened, 2 no port opened.
int ScanExitCode(const std::vector<ScanRow>& rows);
