// Usage, help and version, and ports that cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "CheckProgram.h"
#include "Headlines.h"
#include "JsonLine.h"
#include "RegisterSetups.h"
#include "serial/MiniCom.h"

namespace {

// The parameter is the whole argument list, without the program's own path.
class UsageError : public ::testing::TestWithParam<std::vector<std::string>> {};

// The usage text may stand anywhere in stderr, so a line naming the mistake can come before it,
// but stdout has to stay empty.
TEST_P(UsageError, ExitsWith64AndAShortUsageOnStderr) {
  const ProgramRun run = RunCheckProgram(GetParam());
  EXPECT_EQ(run.exitCode, 64);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("usage: velbo7t-check"), std::string::npos) << run.err;
}

// The rows cover a missing port, two ports, unknown options, options with a missing, empty or
// unsupported value, and --demo together with a port. "-1" is refused here after "3", though alone
// it is taken as a port, as the minusOne row of OpenFailure shows.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--json"},
                      std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1"},
                      std::vector<std::string>{"3", "-1"}, std::vector<std::string>{"--bogus", "3"},
                      std::vector<std::string>{"-x", "3"}, std::vector<std::string>{"3", "--log"},
                      std::vector<std::string>{"--log=", "3"},
                      std::vector<std::string>{"--encoding", "koi8-r", "3"},
                      std::vector<std::string>{"3", "--encoding"},
                      std::vector<std::string>{"--demo", "3"}));

TEST(CommandLine, HelpGoesToStdoutAndExitsZero) {
  const ProgramRun run = RunCheckProgram({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // Searching backwards from position 0 can match only at the very start, so the help must begin
  // with the usage line.
  EXPECT_EQ(run.out.rfind("usage: velbo7t-check", 0), 0u) << run.out;
  for (const char* option : {"--json", "--trace", "--log", "--encoding", "--demo", "--scan",
                             "--list", "--kkm", "--wait"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  // What a scan leaves alone, and why its exit codes are what they are.
  for (const char* fact : {"system console", "another program holds", "/var/lock", "10 s",
                           "a port left alone counts as not opened", "by-id", "ModemManager"})
    EXPECT_NE(run.out.find(fact), std::string::npos) << fact;
}

TEST(CommandLine, VersionIsTheProductVersion) {
  const ProgramRun run = RunCheckProgram({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "velbo7t-check " VELBO_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

// Exit code 2 instead of 64 shows that the name got past option parsing and failed only on
// opening. Without the "--" it would look like an unknown option, as "--bogus" does in UsageError.
TEST(CommandLine, DoubleDashMakesAnOptionLookingNameAPort) {
  const ProgramRun run = RunCheckProgram({"--json", "--", "--no-such-device"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(OnlyJsonObject(run)["port"], "--no-such-device");
}

// One port argument and the name expected back in the JSON. The ending is compared in every case,
// the full name only when portInJson is given.
struct OpenCase {
  const char* name;
  std::string port;
  std::string portInJson;  // empty: only its ending is known
  std::string portEnding;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in OpenCase's namespace;
// otherwise failures would print the struct's raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.port; }

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

// Runs the program twice on the same port, as text and with --json, and expects the same exit code
// and the same headline from both.
TEST_P(OpenFailure, ExitsWith2AndSaysThePortCannotBeOpened) {
  const OpenCase& c = GetParam();
  const ProgramRun text = RunCheckProgram({c.port});
  EXPECT_EQ(text.exitCode, 2);
  EXPECT_EQ(text.out, "");
  // Has to stop the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(Lines(text.err).empty());
  EXPECT_EQ(Lines(text.err).front(), kOpenFailedHeadline);

  const ProgramRun json = RunCheckProgram({"--json", c.port});
  EXPECT_EQ(json.exitCode, 2);
  const auto object = OnlyJsonObject(json);
  ASSERT_TRUE(object.is_object());
  EXPECT_EQ(object["outcome"], "open_failed");
  EXPECT_EQ(object["message"], kOpenFailedHeadline);
  const std::string port = object["port"];
  if (!c.portInJson.empty()) {
    EXPECT_EQ(port, c.portInJson);
  }
  // Guards the subtraction below: with a port shorter than its ending the unsigned difference
  // would wrap and substr would throw.
  ASSERT_GE(port.size(), c.portEnding.size());
  EXPECT_EQ(port.substr(port.size() - c.portEnding.size()), c.portEnding);
}

// A numeric argument comes back as a COM name, so "260" gives "COM260". The last two rows do not
// fit a 32-bit int and must keep their digits instead of wrapping or being clamped. The separate
// name field labels each test, since GoogleTest does not accept slashes or dashes in test names.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OpenFailure,
    ::testing::Values(OpenCase{"noSuchDevice", "/dev/no-such-velbo-port", "/dev/no-such-velbo-port",
                               "velbo-port"},
                      OpenCase{"portZero", "0", "", "COM0"},
                      OpenCase{"port260", "260", "COM260", "COM260"},
                      OpenCase{"minusOne", "-1", "COM-1", "COM-1"},
                      OpenCase{"beyondInt", "99999999999", "COM99999999999", "99999999999"},
                      OpenCase{"belowInt", "-99999999999", "COM-99999999999", "99999999999"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CommandLine, PortHeldByAnotherProcessCannotBeOpenedAndTheHolderIsNamed) {
  sim::VirtualRegister reg(PlainRegister());
  {
    // The holder lives only inside this block, because the last run needs the port free again.
    CMiniCom holder;
    holder.OpenName(reg.SlavePath());
    const ProgramRun held = RunCheckProgram({"--json", reg.SlavePath()});
    EXPECT_EQ(held.exitCode, 2);
    const auto object = OnlyJsonObject(held);
    EXPECT_EQ(object["outcome"], "open_failed");
    EXPECT_EQ(object["port"], reg.SlavePath());
    EXPECT_EQ(object["system_error"], EBUSY);
    EXPECT_EQ(object["busy"]["pid"], getpid());
    // This is the test executable's own process name, so renaming that program breaks this check
    // and the two hint texts below.
    EXPECT_EQ(object["busy"]["name"], "cli_tests");
    EXPECT_EQ(object["hints"],
              nlohmann::json::array({reg.SlavePath() + " is in use by another program: process " +
                                     std::to_string(getpid()) + " (cli_tests) has it open"}));

    // The holder is this test program: its PID and name, found through /proc.
    const ProgramRun text = RunCheckProgram({reg.SlavePath()});
    EXPECT_EQ(text.exitCode, 2);
    const auto lines = Lines(text.err);
    // Stops before the indexing below could run past the end. The second line is counted, but its
    // text is not checked.
    ASSERT_EQ(lines.size(), 4u) << text.err;
    EXPECT_EQ(lines[0], kOpenFailedHeadline);
    EXPECT_EQ(lines[2], "velbo7t-check: " + reg.SlavePath() + ": Device or resource busy");
    EXPECT_EQ(lines[3], "velbo7t-check: hint: " + reg.SlavePath() +
                            " is in use by another program: process " + std::to_string(getpid()) +
                            " (cli_tests) has it open");
  }
  // Once let go, the same register is reached.
  const ProgramRun freed = RunCheckProgram({reg.SlavePath()});
  // Success here also shows that the two refused runs left the register able to answer.
  EXPECT_EQ(freed.exitCode, 0) << freed.err;
}

}  // namespace
