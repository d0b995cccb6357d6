#include "Scenario.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wintest {

std::string Scenario::Option(const std::string& flag) const {
  std::istringstream words(options);
  for (std::string word; words >> word;)
    if (word == flag && words >> word) return word;
  return {};
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
#define VELBO_SCENARIO(name, port, options, locale) {#name, port, options, locale},
#include "scenarios.def"
#undef VELBO_SCENARIO
  };
  return scenarios;
}

const Scenario* ScenarioOfSuite(const std::string& suite) {
  const std::size_t slash = suite.rfind('/');
  const std::string own = slash == std::string::npos ? suite : suite.substr(slash + 1);
  const std::string prefix = own.substr(0, own.find('_'));
  for (const Scenario& s : Scenarios())
    if (s.name == prefix) return &s;
  return nullptr;
}

const Scenario& ScenarioNamed(const std::string& name) {
  for (const Scenario& s : Scenarios())
    if (s.name == name) return s;
  ADD_FAILURE() << "no scenario " << name << " in scenarios.def";
  static const Scenario none{};
  return none;
}

const Scenario& ThisScenario() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const Scenario* s = test ? ScenarioOfSuite(test->test_suite_name()) : nullptr;
  if (s) return *s;
  ADD_FAILURE() << "the running test belongs to no scenario of scenarios.def";
  static const Scenario none{};
  return none;
}

}  // namespace wintest
