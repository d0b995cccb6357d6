// The scenario a Windows test runs in (scenarios.txt): CTest's windows.NAME runs the suites NAME_*
// with the register of row NAME up, and the rows of the check's table whose name starts NAME_.
#pragma once

#include <string>

#include "Scenarios.h"

namespace wintest {

// The scenario of a gtest test: its suite's name before the first '_' (after a parameterised
// suite's "Instance/"), else its own name's after its last '/'. nullptr when no row has that name.
const Scenario* ScenarioOfTest(const std::string& suite, const std::string& test);
// The scenario of the test now running; a test fails (and gets an empty scenario) without one.
const Scenario& ThisScenario();

}  // namespace wintest
