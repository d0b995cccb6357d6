// The connection check's cases, register by register: the outcome the check must come to (number,
// version, line speed, failed attempts, texts) and the requests the register must see. One table
// for every line the check runs on: a line in the test's own process and a pseudo-terminal
// (tests/check), a COM port under Wine (tests/windows).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Identification.h"
#include "check/LinkCheck.h"

struct WireRequest {
  Frame bytes;
  unsigned speed;
  bool answered;
};

// An attempt that met no answer. How long it waited is the line's: the time itself on a port,
// none on a line served in the process (LinkCheckTest holds a port's time).
inline constexpr const char* kNoAnswer = "no answer within [0-9]+ ms";

struct ExpectedAttempt {
  int baud;
  std::string error;  // a regular expression for the whole text; no system error behind it
};

struct CheckCase {
  std::string name;      // the scenario's name, or the firmware version's
  std::string scenario;  // the row of scenarios.txt that sets the register up; empty: `options`
  std::string options;   // velbo7t-sim's options of a register that is no scenario
  LinkCheckOutcome::Kind kind = LinkCheckOutcome::Identified;
  std::string number;  // every byte (Identified)
  int tableVersion = 0;
  std::string version;  // as the text shows it
  int baud = 0;
  std::vector<ExpectedAttempt> attempts;
  std::string versionError;  // a regular expression; empty: the version is no assumption
  std::vector<WireRequest> wire;

  // The register's velbo7t-sim options: the scenario's, or the row's own.
  std::string Options() const;
};

const std::vector<CheckCase>& CheckCases();
// A case by its name, for a test's name and its failures.
void PrintTo(const CheckCase& c, std::ostream* os);

// "00 03 00 34 34 speed=9600 answered=yes": a request as velbo7t-sim's request log writes it.
std::string WireLine(const WireRequest& request);

// Holds an outcome, and the requests the register saw (as WireLine writes them), to the case.
// `cp1251` gives the Windows-1251 bytes of a UTF-8 text, as a reference the check is held to.
void ExpectCase(const CheckCase& c, const LinkCheckOutcome& outcome,
                const std::vector<std::string>& wire, std::string (*cp1251)(const std::string&));
