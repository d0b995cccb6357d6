// --json: one object on one line for every outcome, with exactly the fields of that outcome.
#include <gtest/gtest.h>

#include <set>

#include "ChildProcess.h"
#include "FlatJson.h"
#include "RegisterSetups.h"

namespace {

std::set<std::string> Keys(const JsonObject& object) {
  std::set<std::string> keys;
  for (const auto& field : object) keys.insert(field.first);
  return keys;
}

// The whole of stdout is one line holding one object, and stderr is empty.
JsonObject OnlyObject(const ProgramRun& run) {
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  auto object = ParseFlatJsonObject(run.out);
  EXPECT_TRUE(object) << run.out;
  return object.value_or(JsonObject{});
}

TEST(JsonOutput, IdentifiedCarriesNumberVersionAndSpeed) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(Keys(json), (std::set<std::string>{"outcome", "port", "message", "kkm_number",
                                               "kkm_number_hex", "table_version", "version",
                                               "baud"}));
  EXPECT_EQ(json.at("outcome").text, "identified");
  EXPECT_EQ(json.at("port").text, reg.SlavePath());
  EXPECT_EQ(json.at("message").text, "Номер ККМ 12345678\nВерсия ККМ 3.02");
  EXPECT_EQ(json.at("kkm_number").text, "12345678");
  EXPECT_EQ(json.at("kkm_number_hex").text, "3132333435363738");
  EXPECT_FALSE(json.at("table_version").isString);
  EXPECT_EQ(json.at("table_version").number, 302);
  EXPECT_EQ(json.at("version").text, "3.02");
  EXPECT_FALSE(json.at("baud").isString);
  EXPECT_EQ(json.at("baud").number, 9600);
}

TEST(JsonOutput, RegisterOnlyAt57600ReportsThatSpeed) {
  sim::VirtualRegister reg(RegisterOf({3, 12}, 310, Bytes("57657657"), {57600}));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(json.at("baud").number, 57600);
  EXPECT_EQ(json.at("kkm_number").text, "57657657");
  EXPECT_EQ(json.at("table_version").number, 310);
  EXPECT_EQ(json.at("version").text, "3.1");
}

TEST(JsonOutput, LinkFailureHasOnlyOutcomePortAndMessage) {
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(Keys(json), (std::set<std::string>{"outcome", "port", "message"}));
  EXPECT_EQ(json.at("outcome").text, "link_failed");
  EXPECT_EQ(json.at("port").text, reg.SlavePath());
  EXPECT_EQ(json.at("message").text, "Ошибка связи с ККМ !");
}

TEST(JsonOutput, OpenFailureHasOnlyOutcomePortAndMessage) {
  const ProgramRun run = RunCheckProgram({"--json", "/dev/no-such-velbo-port"});
  EXPECT_EQ(run.exitCode, 2);
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(Keys(json), (std::set<std::string>{"outcome", "port", "message"}));
  EXPECT_EQ(json.at("outcome").text, "open_failed");
}

TEST(JsonOutput, ZeroBytesOfTheNumberAreEscapedAndKeptInTheHex) {
  const std::vector<std::uint8_t> number{'1', '2', 0, '4', 0, 0, '7', '8'};
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, number));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_NE(run.out.find("\"kkm_number\":\"12\\u00004\\u0000\\u000078\""), std::string::npos)
      << run.out;
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(json.at("kkm_number").text, std::string("12\0" "4\0\0" "78", 8));
  EXPECT_EQ(json.at("kkm_number_hex").text, "3132003400003738");
}

TEST(JsonOutput, QuotesBackslashesControlAndCyrillicBytesSurviveEscaping) {
  // Firmware 3.04 sends its number by command, so any bytes at all can reach the program.
  // 0x98 has no character in Windows-1251.
  const std::vector<std::uint8_t> number{'"', '\\', 0x01, 0x1F, 0xC0, 0xFF, 0x98, '\n'};
  sim::VirtualRegister reg(RegisterOf({3, 4}, 400, number));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("\"kkm_number\":\"\\\"\\\\\\u0001\\u001fАя"), std::string::npos)
      << run.out;
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(json.at("kkm_number").text, "\"\\\x01\x1F" "Ая\xEF\xBF\xBD\n");
  EXPECT_EQ(json.at("kkm_number_hex").text, "225c011fc0ff980a");
  EXPECT_EQ(json.at("table_version").number, 400);
  EXPECT_EQ(json.at("version").text, "4");
}

TEST(JsonOutput, DemoPrintsTheSameObject) {
  const ProgramRun run = RunCheckProgram({"--demo", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  const JsonObject json = OnlyObject(run);
  EXPECT_EQ(json.at("outcome").text, "identified");
  EXPECT_EQ(json.at("kkm_number").text, "12345678");
  EXPECT_EQ(json.at("version").text, "3.02");
  EXPECT_EQ(json.at("port").text.rfind("/dev/", 0), 0u);
}

}  // namespace
