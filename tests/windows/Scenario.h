// The register scenarios of scenarios.def: which register a test runs against, on which port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wintest {

struct Scenario {
  std::string name;     // the tests of suites NAME_* run against this register
  std::uint8_t port;    // COMn the register is on
  std::string options;  // velbo7t-sim's options; empty: nothing on the port
  std::string locale;   // LC_ALL of the Wine the tests run in; empty: the machine's

  // The word after `flag` in the options: Option("--kkm") of "--kkm 20071234" is "20071234".
  // Empty when the options lack the flag.
  std::string Option(const std::string& flag) const;
};

const std::vector<Scenario>& Scenarios();
// The scenario of that name; a test fails (and gets an empty scenario) when there is none.
const Scenario& ScenarioNamed(const std::string& name);
// The scenario a gtest suite belongs to: the part of its name before the first '_' (after a
// parameterised suite's "Instance/"). nullptr when no scenario has that name.
const Scenario* ScenarioOfSuite(const std::string& suite);
// The scenario of the test now running.
const Scenario& ThisScenario();

}  // namespace wintest
