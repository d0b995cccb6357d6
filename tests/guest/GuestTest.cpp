#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

const Json& Results() {
  static const Json results = [] {
    std::ifstream file(VELBO_GUEST_RESULTS);
    return file ? Json::parse(file) : Json();
  }();
  return results;
}

const Json& Case(const std::string& name) {
  static const Json none;
  const Json& cases = Results()["cases"];
  return cases.contains(name) ? cases[name] : none;
}

}  // namespace

TEST(Boot, GuestKernelRuns) {
  const Json& uname = Case("boot.uname");
  ASSERT_FALSE(uname.is_null()) << "no results in " << VELBO_GUEST_RESULTS;
  EXPECT_EQ(uname["exit"], 0);
}
