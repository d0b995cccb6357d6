// What velbo7t-check shows as a process for a register: its exit code, stdout and stderr in the
// encoding asked for, and its --json object as printed. One table for the native program against
// a pseudo-terminal (tests/cli) and the Windows program on a COM port under Wine (tests/windows,
// the rows whose scenario has a port: CTest's windows.NAME runs the rows NAME_*).
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CheckCases.h"
#include "JsonKeys.h"
#include "ProgramRun.h"

struct ProgramCase {
  std::string name;               // the scenario's name, then what the row is about
  std::string scenario;           // the row of scenarios.txt whose register is on the port
  std::vector<std::string> args;  // the options before the port
  int exitCode = 0;
  bool cp1251 = false;                      // the texts below, UTF-8, are expected in Windows-1251
  std::optional<std::string> out;           // stdout exactly
  std::optional<std::string> err;           // stderr exactly
  std::optional<std::string> errFirstLine;  // stderr's first line
  std::vector<std::string> errLines;        // each line of stderr, a regular expression (UTF-8)
  std::chrono::milliseconds minElapsed{0};  // the least time the run may take
  // --json: stdout one line with one object whose keys are these, in this order, and stderr empty.
  JsonKeys keys;
  nlohmann::json values = nlohmann::json::object();  // members that must be as here
  std::vector<ExpectedAttempt> attempts;             // its "attempts"
};

const std::vector<ProgramCase>& ProgramCases();
void PrintTo(const ProgramCase& c, std::ostream* os);

// Holds a run of the program to the case. `port`: the name the JSON object must give the port,
// when the run's platform fixes it. `cp1251` gives the Windows-1251 bytes of a UTF-8 text.
void ExpectProgramCase(const ProgramCase& c, const ProgramRun& run,
                       const std::optional<std::string>& port,
                       std::string (*cp1251)(const std::string&));
