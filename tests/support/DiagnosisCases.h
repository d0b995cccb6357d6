// What velbo7t-check diagnoses for each line behaviour of scenarios.txt: the code, the words after
// the reasons (the JSON's text too) and the scan table's REASON. One table for the native program
// on a pseudo-terminal (tests/cli) and the Windows program on a COM port under Wine
// (tests/windows, the rows whose scenario has a port).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"

struct DiagnosisCase {
  std::string scenario;  // the row of scenarios.txt whose register is on the port
  int exitCode = 1;
  std::string code;  // "" for none: no diagnosis line, no "diagnosis" in the JSON
  std::string text;
  std::string scan;  // the REASON cell
};

const std::vector<DiagnosisCase>& DiagnosisCases();
void PrintTo(const DiagnosisCase& c, std::ostream* os);

// Holds the program's runs on the case's port to it: the text (after the reasons), --json and
// --scan.
void ExpectDiagnosis(const DiagnosisCase& c, const ProgramRun& text, const ProgramRun& json,
                     const ProgramRun& scan);
