// The scenario table itself: every test runs in some scenario (a test with no row in scenarios.txt
// would never be run by CTest), and the rows do not share a port.
#include <gtest/gtest.h>

#include <set>

#include "Scenario.h"

namespace {

TEST(Scenarios, EveryTestBelongsToAScenario) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (std::string(suite.name()) == "Scenarios") continue;
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const std::string test = suite.GetTestInfo(j)->name();
      const Scenario* s = wintest::ScenarioOfTest(suite.name(), test);
      EXPECT_TRUE(s != nullptr && s->port != Scenario::kNoPort)
          << suite.name() << "." << test
          << " belongs to no Windows scenario of scenarios.txt, so nothing runs it";
    }
  }
}

TEST(Scenarios, EachHasAPortOfItsOwn) {
  std::set<int> ports;
  std::set<std::string> names;
  for (const Scenario& s : Scenarios()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " twice";
    EXPECT_EQ(s.name.find('_'), std::string::npos) << s.name;
    if (s.port == Scenario::kNoPort) continue;
    if (s.options.rfind("@", 0) == 0) {
      EXPECT_EQ(s.port, 0) << s.name << " uses other scenarios' registers, not a port";
      continue;
    }
    EXPECT_TRUE(ports.insert(s.port).second) << s.name << " shares COM" << s.port;
    EXPECT_GT(s.port, 1) << s.name << ": COM1 is Wine's link to the machine's own first port";
  }
  EXPECT_EQ(ScenarioNamed("Register302").Option("--kkm"), "20071234");
  EXPECT_EQ(ScenarioNamed("Register302").Option("--speeds"), "");
}

}  // namespace
