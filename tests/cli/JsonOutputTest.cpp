// --json for what is no register's case (ProgramCases.h has those): a port that does not open,
// a port name that is not UTF-8, the demo. One object on one line, read back with the JSON
// library.
#include <gtest/gtest.h>

#include <cerrno>

#include "CheckProgram.h"
#include "JsonKeys.h"
#include "JsonLine.h"

namespace {

using nlohmann::json;

// Nothing but the one object: stderr stays empty with --json.
json OnlyObject(const ProgramRun& run) {
  EXPECT_EQ(run.err, "");
  return OnlyJsonObject(run);
}

TEST(JsonOutput, OpenFailureCarriesTheSystemsErrorNumberAndText) {
  const ProgramRun run = RunCheckProgram({"--json", "/dev/no-such-velbo-port"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(PrintedKeys(run), kOpenFailedKeys);
  const json object = OnlyObject(run);
  EXPECT_EQ(object["outcome"], "open_failed");
  EXPECT_EQ(object["system_error"], ENOENT);
  EXPECT_EQ(object["system_message"], "No such file or directory");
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
