// The register scenarios of scenarios.txt: which register a test runs against, and where. Plain
// C++: the Windows test programs read the same file.
#pragma once

#include <string>
#include <vector>

struct Scenario {
  static constexpr int kNoPort = -1;  // no Windows test: "-"

  std::string name;
  int port = kNoPort;   // the Windows tests' COMn; 0: the register of other rows
  std::string locale;   // LC_ALL of the Windows tests' Wine; empty: the machine's
  std::string options;  // velbo7t-sim's options, or none, directory, plain-file, @NAME...

  // The options one word an element.
  std::vector<std::string> Words() const;
  // The word after `flag`: Option("--kkm") of "--kkm 20071234" is "20071234"; empty when the
  // options lack the flag.
  std::string Option(const std::string& flag) const;
};

// The words of a line of options, split at blanks.
std::vector<std::string> WordsOf(const std::string& options);

// Every row, in the file's order. Throws std::runtime_error when the file cannot be read or a row
// is not of the form NAME COM LOCALE OPTIONS.
const std::vector<Scenario>& Scenarios();
// The row of that name; throws std::invalid_argument when there is none.
const Scenario& ScenarioNamed(const std::string& name);
