// The scenario table itself: every test runs in some scenario (a suite with no row in
// scenarios.def would never be run by CTest), and the rows do not share a port.
#include <gtest/gtest.h>

#include <set>

#include "Scenario.h"

namespace {

TEST(Scenarios, EveryTestSuiteBelongsToAScenario) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const std::string suite = unit.GetTestSuite(i)->name();
    if (suite == "Scenarios") continue;
    EXPECT_NE(wintest::ScenarioOfSuite(suite), nullptr)
        << "suite " << suite << " belongs to no scenario of scenarios.def, so nothing runs it";
  }
}

TEST(Scenarios, EachHasAPortOfItsOwn) {
  std::set<int> ports;
  std::set<std::string> names;
  for (const wintest::Scenario& s : wintest::Scenarios()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " twice";
    EXPECT_EQ(s.name.find('_'), std::string::npos) << s.name;
    if (s.options.rfind("@", 0) == 0) {
      EXPECT_EQ(s.port, 0) << s.name << " uses other scenarios' registers, not a port";
      continue;
    }
    EXPECT_TRUE(ports.insert(s.port).second) << s.name << " shares COM" << int{s.port};
    EXPECT_GT(s.port, 1) << s.name << ": COM1 is Wine's link to the machine's own first port";
  }
  EXPECT_EQ(wintest::ScenarioNamed("Register302").Option("--kkm"), "20071234");
  EXPECT_EQ(wintest::ScenarioNamed("Register302").Option("--speeds"), "");
}

}  // namespace
