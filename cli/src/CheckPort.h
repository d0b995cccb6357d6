// One port's check as velbo7t-check runs it, the single check and each port of a scan alike: a
// port worked out beforehand, to its outcome and the row printed for it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"
#include "OpenHints.h"
#include "check/LinkCheck.h"

struct ScanRow {
  LinkCheckOutcome outcome;
  std::string trace;  // the port's --trace lines, when asked for
  // Why the port was left alone; empty when it was checked. A port left alone was not opened:
  // its outcome is OpenFailed with nothing else in it.
  std::string skipped;
  bool givenUp = false;  // past the time limit: a port that did not open, its thread left behind
  // Refused as busy: who holds the port, found when the outcome was made (printers only print it).
  std::optional<PortHolding> busy{};
  // What to do about a port that did not open (rights, who holds it, the ports present), made
  // with the outcome: OpenFailureHints.
  std::vector<std::string> hints{};
  // How long the check took, from its start to its outcome, and the time of day it ended.
  std::chrono::duration<double> took{};
  std::chrono::system_clock::time_point ended{};
};

struct PortCheckSettings {
  bool trace = false;
  CVelboLogSink* log = nullptr;  // not owned; set: the device's event log goes there
};

// Sees the row while the port is still open.
using RowPresenter = std::function<void(const ScanRow& row)>;

ScanRow CheckPort(const PortToCheck& port, const PortCheckSettings& settings,
                  const RowPresenter& present = {});
