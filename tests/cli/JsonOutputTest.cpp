// --json: one object on one line for every outcome, with exactly the fields of that outcome, read
// back with the JSON library.
#include <gtest/gtest.h>

#include <cerrno>

#include "CheckProgram.h"
#include "JsonLine.h"
#include "RegisterSetups.h"

namespace {

using nlohmann::json;

// The keys of an object in the order they were printed.
std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The program's object with its printed order kept (the library's plain json sorts its keys).
nlohmann::ordered_json Printed(const ProgramRun& run) {
  return nlohmann::ordered_json::parse(run.out, nullptr, false);
}

std::vector<std::string> PrintedKeys(const ProgramRun& run) {
  const auto object = Printed(run);
  return object.is_object() ? Keys(object) : std::vector<std::string>{};
}

// Nothing but the one object: stderr stays empty with --json.
json OnlyObject(const ProgramRun& run) {
  EXPECT_EQ(run.err, "");
  return OnlyJsonObject(run);
}

TEST(JsonOutput, IdentifiedCarriesNumberVersionAndSpeedInTheirOrder) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(PrintedKeys(run),
            (std::vector<std::string>{"outcome", "port", "message", "kkm_number", "kkm_number_hex",
                                      "table_version", "version", "baud", "attempts",
                                      "version_assumed"}));
  const json object = OnlyObject(run);
  EXPECT_EQ(object,
            json::parse(R"({"outcome":"identified","port":)" + json(reg.SlavePath()).dump() +
                        R"(,"message":"Номер ККМ 12345678\nВерсия ККМ 3.02",
                                   "kkm_number":"12345678","kkm_number_hex":"3132333435363738",
                                   "table_version":302,"version":"3.02","baud":9600,
                                   "attempts":[],"version_assumed":false})"));
}

TEST(JsonOutput, RegisterOnlyAt57600ReportsThatSpeedAndTheFailedFirstAttempt) {
  sim::VirtualRegister reg(RegisterOf({3, 12}, 310, Bytes("57657657"), {57600}));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["baud"], 57600);
  EXPECT_EQ(object["kkm_number"], "57657657");
  EXPECT_EQ(object["table_version"], 310);
  EXPECT_EQ(object["version"], "3.1");
  ASSERT_EQ(object["attempts"].size(), 1u) << run.out;
  EXPECT_EQ(object["attempts"][0]["baud"], 9600);
  EXPECT_EQ(object["attempts"][0]["system_error"], 0);
  EXPECT_EQ(object["attempts"][0]["error"].get<std::string>().rfind("no answer within ", 0), 0u)
      << run.out;
}

TEST(JsonOutput, LinkFailureHasOutcomePortMessageAndBothAttempts) {
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(PrintedKeys(run), (std::vector<std::string>{"outcome", "port", "message", "attempts"}));
  const json object = OnlyObject(run);
  EXPECT_EQ(object["outcome"], "link_failed");
  EXPECT_EQ(object["port"], reg.SlavePath());
  EXPECT_EQ(object["message"], "Ошибка связи с ККМ !");
  ASSERT_EQ(object["attempts"].size(), 2u);
  EXPECT_EQ(object["attempts"][0]["baud"], 9600);
  EXPECT_EQ(object["attempts"][1]["baud"], 57600);
  const auto printed = Printed(run);
  for (const auto& attempt : printed["attempts"])
    EXPECT_EQ(Keys(attempt), (std::vector<std::string>{"baud", "error", "system_error"}));
}

TEST(JsonOutput, OpenFailureCarriesTheSystemsErrorNumberAndText) {
  const ProgramRun run = RunCheckProgram({"--json", "/dev/no-such-velbo-port"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(PrintedKeys(run), (std::vector<std::string>{"outcome", "port", "message",
                                                        "system_error", "system_message"}));
  const json object = OnlyObject(run);
  EXPECT_EQ(object["outcome"], "open_failed");
  EXPECT_EQ(object["system_error"], ENOENT);
  EXPECT_EQ(object["system_message"], "No such file or directory");
}

TEST(JsonOutput, ZeroBytesOfTheNumberAreEscapedAndKeptInTheHex) {
  const std::vector<std::uint8_t> number{'1', '2', 0, '4', 0, 0, '7', '8'};
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, number));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  // Escaped, not raw: a zero byte would end the line for many readers.
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["kkm_number"], std::string("12\0"
                                              "4\0\0"
                                              "78",
                                              8));
  EXPECT_EQ(object["kkm_number_hex"], "3132003400003738");
}

TEST(JsonOutput, QuotesBackslashesControlAndCyrillicBytesSurvive) {
  // Firmware 3.04 sends its number by command, so any bytes at all can reach the program.
  // 0x98 has no character in Windows-1251.
  const std::vector<std::uint8_t> number{'"', '\\', 0x01, 0x1F, 0xC0, 0xFF, 0x98, '\n'};
  sim::VirtualRegister reg(RegisterOf({3, 4}, 400, number));
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["kkm_number"],
            "\"\\\x01\x1F"
            "Ая\xEF\xBF\xBD\n");
  EXPECT_EQ(object["kkm_number_hex"], "225c011fc0ff980a");
  EXPECT_EQ(object["table_version"], 400);
  EXPECT_EQ(object["version"], "4");
}

// A device name is bytes to the system: one that is not UTF-8 must still give valid JSON, with
// the name's bytes kept beside it.
TEST(JsonOutput, PortNameThatIsNotUtf8GivesValidJsonAndItsBytesInHex) {
  const std::string name = "/dev/no-such-\xFF\xC0-port\xE2\x82";
  const ProgramRun run = RunCheckProgram({"--json", name});
  EXPECT_EQ(run.exitCode, 2);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["port"], "/dev/no-such-\xEF\xBF\xBD\xEF\xBF\xBD-port\xEF\xBF\xBD") << run.out;
  EXPECT_EQ(object["port_hex"], "2f6465762f6e6f2d737563682dffc02d706f7274e282");
  EXPECT_EQ(PrintedKeys(run).back(), "port_hex");

  // A name that is UTF-8 already, Cyrillic included, goes as it is and needs no hex.
  const ProgramRun utf8 = RunCheckProgram({"--json", "/dev/порт-нет"});
  const json plain = OnlyObject(utf8);
  EXPECT_EQ(plain["port"], "/dev/порт-нет");
  EXPECT_FALSE(plain.contains("port_hex"));
}

TEST(JsonOutput, DemoPrintsTheSameObject) {
  const ProgramRun run = RunCheckProgram({"--demo", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["outcome"], "identified");
  EXPECT_EQ(object["kkm_number"], "12345678");
  EXPECT_EQ(object["version"], "3.02");
  EXPECT_EQ(object["port"].get<std::string>().rfind("/dev/", 0), 0u);
}

}  // namespace
