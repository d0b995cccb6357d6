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

JsonKeys KeysOf(const nlohmann::ordered_json& object) {
  JsonKeys keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

JsonKeys PrintedKeys(const ProgramRun& run) {
  const auto object = nlohmann::ordered_json::parse(run.out, nullptr, false);
  return object.is_object() ? KeysOf(object) : JsonKeys{};
}
