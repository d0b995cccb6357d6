#include "JsonLine.h"

#include <gtest/gtest.h>

nlohmann::json OnlyJsonObject(const ProgramRun& run) {
  EXPECT_FALSE(run.out.empty());
  if (run.out.empty()) return nullptr;
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  // Strict: a raw control character or a byte that is not UTF-8 is a parse error.
  const auto object = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_TRUE(object.is_object()) << run.out;
  return object.is_object() ? object : nlohmann::json();
}
