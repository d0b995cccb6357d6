// The command line of velbo7t-check: what to do, how to print it, and which port to check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"

struct CliOptions {
  enum class Action { Check, Demo, List, Scan, Help, Version };

  Action action = Action::Check;
  bool json = false;
  bool trace = false;
  std::optional<std::string> logFile;  // set: the device's event log goes there
  TextEncoding encoding = TextEncoding::Console;
  std::string port;                // as given on the command line (Check only)
  std::vector<std::string> ports;  // Scan: as given, in order; none: every listed port
};

// Either the options or, for a usage error, what was wrong.
struct ParsedArgs {
  std::optional<CliOptions> options;
  std::string error;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args);

// What a PORT argument stands for: a port number (COMn) when it is all digits with an optional
// sign, otherwise a device name.
struct PortArg {
  bool isNumber = false;
  int number = 0;           // clamped to the int range when the digits do not fit
  bool outOfRange = false;  // the digits do not fit an int
  std::string deviceName;   // the name to open when it is no number
};

PortArg ClassifyPort(const std::string& port);

std::string UsageText();  // the synopsis, for usage errors
std::string HelpText();   // the synopsis and what each option does
