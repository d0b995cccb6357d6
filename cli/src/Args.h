// The command line of velbo7t-check: what to do, how to print it, and which port to check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"
#include "PortArgument.h"

struct CliOptions {
  enum class Action { Check, Demo, List, Scan, Help, Version, Wait };

  Action action = Action::Check;
  bool json = false;
  bool trace = false;
  std::optional<std::string> logFile;  // set: the device's event log goes there
  TextEncoding encoding = TextEncoding::Console;
  PortArgument port;                // Check only
  std::vector<PortArgument> ports;  // Scan: in the order given; none: every listed port
  std::optional<std::string> kkm;   // Scan: stop at the register with this KKM number
  // Wait: how long a new port is waited for; none: until the program is stopped.
  std::optional<long> waitSeconds;
  // --json=array: --list's and --scan's objects as one JSON array on one line.
  bool jsonArray = false;
  // --metrics FILE: the outcomes also written to FILE for Prometheus (MetricsFile.h).
  std::optional<std::string> metricsFile;
};

// Either the options or, for a usage error, what was wrong.
struct ParsedArgs {
  std::optional<CliOptions> options;
  std::string error;
  // The output's encoding, also for a usage error when an --encoding named one.
  TextEncoding encoding = TextEncoding::Console;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args);

std::string UsageText();  // the synopsis, for usage errors
std::string HelpText();   // the synopsis and what each option does
