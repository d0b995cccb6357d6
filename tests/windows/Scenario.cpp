/*
 * Finds the scenario row of a gtest test by cutting a prefix out of its suite's name or, failing
 * that, its own, and turns a miss for the running test into a failure.
 */
#include "Scenario.h"

#include <gtest/gtest.h>

namespace wintest {
namespace {

// The row named by the part of `name` after its last '/' and before the first '_' there.
const Scenario* RowOfPrefix(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string own = slash == std::string::npos ? name : name.substr(slash + 1);
  // "Counts/SilentLine_Read" comes down to "SilentLine"; a name without '_' is kept whole.
  const std::string prefix = own.substr(0, own.find('_'));
  for (const Scenario& s : Scenarios())
    if (s.name == prefix) return &s;
  return nullptr;
}

}  // namespace

const Scenario* ScenarioOfTest(const std::string& suite, const std::string& test) {
  if (const Scenario* s = RowOfPrefix(suite)) return s;
  return test.find('/') == std::string::npos ? nullptr : RowOfPrefix(test);
}

const Scenario& ThisScenario() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const Scenario* s = test ? ScenarioOfTest(test->test_suite_name(), test->name()) : nullptr;
  if (s) return *s;
  ADD_FAILURE() << "the running test belongs to no scenario of scenarios.txt";
  // ADD_FAILURE lets the test go on, so the reference needs an object that outlives the call.
  static const Scenario none{};
  return none;
}

}  // namespace wintest
