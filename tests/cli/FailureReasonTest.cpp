// Every failure says why: the system's error for a port that will not open, with advice; one line
// per failed attempt with what ended it; a version that is only assumed. Each through the program
// against virtual registers and pseudo-terminals, in its text and its --json form.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <thread>

#include "CheckProgram.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "JsonLine.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "RightsHintTexts.h"
#include "TempDir.h"

namespace {

using std::chrono::milliseconds;

const std::string kPrefix = "velbo7t-check: ";

// The lines after the specified text and the "port" line, but for the diagnosis after them
// (DiagnosisTest.cpp).
std::vector<std::string> Reasons(const ProgramRun& run) {
  auto lines = Lines(run.err);
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
  if (!lines.empty() && lines.back().rfind(kPrefix + "diagnosis: ", 0) == 0) lines.pop_back();
  return lines;
}

// A register answering at both speeds, so that a fault spoils both attempts alike.
sim::RegisterConfig BothSpeedsWith(std::uint8_t command, sim::FaultSpec fault) {
  sim::RegisterConfig config = PlainRegister();
  config.speeds = {9600, 57600};
  config.faults[command] = fault;
  return config;
}

struct LinkCase {
  const char* name;
  sim::RegisterConfig config;
  const char* error;  // a regular expression for both attempts' reason
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkFailureReason : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkFailureReason, EachAttemptSaysWhatEndedIt) {
  const LinkCase& c = GetParam();
  sim::VirtualRegister reg(c.config);
  const std::regex error(c.error);

  const ProgramRun text = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(text.exitCode, 1);
  ASSERT_FALSE(Lines(text.err).empty());
  EXPECT_EQ(Lines(text.err).front(), kLinkFailedHeadline);  // the specified text stays first
  const auto reasons = Reasons(text);
  ASSERT_EQ(reasons.size(), 2u) << text.err;
  const std::string at9600 = kPrefix + "at 9600 baud: ";
  const std::string at57600 = kPrefix + "at 57600 baud: ";
  EXPECT_EQ(reasons[0].rfind(at9600, 0), 0u) << reasons[0];
  EXPECT_TRUE(std::regex_match(reasons[0].substr(at9600.size()), error)) << reasons[0];
  EXPECT_EQ(reasons[1].rfind(at57600, 0), 0u) << reasons[1];
  EXPECT_TRUE(std::regex_match(reasons[1].substr(at57600.size()), error)) << reasons[1];

  const ProgramRun json = RunCheckProgram({"--json", reg.SlavePath()});
  const auto object = OnlyJsonObject(json);
  ASSERT_EQ(object["attempts"].size(), 2u) << json.out;
  for (const auto& attempt : object["attempts"]) {
    EXPECT_TRUE(std::regex_match(attempt["error"].get<std::string>(), error)) << attempt;
    EXPECT_EQ(attempt["system_error"], 0) << attempt;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FailureReason, LinkFailureReason,
    ::testing::Values(
        // The frame start is read with 100 + 50 * 2 ms to come.
        LinkCase{"silent", RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}),
                 "no answer within (2[0-9]{2}|3[0-9]{2}) ms"},
        LinkCase{"badChecksum", BothSpeedsWith(0x04, {sim::Fault::BadChecksum}),
                 "a reply with a bad checksum"},
        LinkCase{"badStart", BothSpeedsWith(0x04, {sim::Fault::BadStart}),
                 "a reply that is not a frame"},
        LinkCase{"oversize", BothSpeedsWith(0x04, {sim::Fault::Oversize}),
                 "a reply that is not a frame"},
        LinkCase{"wrongCommand", BothSpeedsWith(0x04, {sim::Fault::WrongCommand}),
                 "a reply to another command"},
        LinkCase{"cutShort", BothSpeedsWith(0x04, {sim::Fault::Truncate, 0, 3}),
                 "a reply cut short after 3 bytes"},
        LinkCase{"cutShortAfterOne", BothSpeedsWith(0x04, {sim::Fault::Truncate, 0, 1}),
                 "a reply cut short after 1 byte"},
        LinkCase{"numberCommandWrong",
                 [] {
                   sim::RegisterConfig config = RegisterOf({3, 4}, 400, Bytes("12345678"));
                   config.speeds = {9600, 57600};
                   config.faults[0x15] = sim::FaultSpec{sim::Fault::WrongCommand};
                   return config;
                 }(),
                 "a reply to another command"}),
    [](const auto& param) { return std::string(param.param.name); });

// /dev/null and a plain file open, but take no line settings: still a link failure, now with its
// reason.
TEST(FailureReason, NotASerialDeviceSaysItTakesNoSerialSettings) {
  TempDir dir;
  const std::string file = dir.File("not-a-port");
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  for (const std::string& device : {std::string("/dev/null"), file}) {
    SCOPED_TRACE(device);
    const ProgramRun text = RunCheckProgram({device});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(Reasons(text),
              (std::vector<std::string>{
                  kPrefix + "at 9600 baud: the device takes no serial settings (Inappropriate "
                            "ioctl for device)",
                  kPrefix + "at 57600 baud: the device takes no serial settings (Inappropriate "
                            "ioctl for device)"}));
    const auto object = OnlyJsonObject(RunCheckProgram({"--json", device}));
    ASSERT_EQ(object["attempts"].size(), 2u);
    EXPECT_EQ(object["attempts"][0]["system_error"], ENOTTY);
  }
}

// The peer of a pseudo-terminal that waits for the first request and then hangs up, after
// sending `partial` of a reply.
class VanishingPeer {
 public:
  explicit VanishingPeer(std::vector<std::uint8_t> partial)
      : thread_([this, partial] {
          const Deadline deadline(std::chrono::seconds(5));
          while (line_.Receive(milliseconds(20)).empty() && !deadline.Passed()) {
          }
          if (!partial.empty()) line_.Send(partial);
          line_.HangUp();
        }) {}
  ~VanishingPeer() { thread_.join(); }
  VanishingPeer(const VanishingPeer&) = delete;
  VanishingPeer& operator=(const VanishingPeer&) = delete;
  const std::string& Path() const { return line_.Path(); }

 private:
  PtyLine line_;
  std::thread thread_;
};

class DeviceGoesAway : public ::testing::TestWithParam<std::vector<std::uint8_t>> {};

TEST_P(DeviceGoesAway, TheCheckEndsPromptlyWithoutABusyLoopAndSaysSo) {
  ProgramRun run;
  {
    VanishingPeer peer(GetParam());
    run = RunCheckProgram({"--json", peer.Path()});
  }
  EXPECT_EQ(run.exitCode, 1);
  const auto object = OnlyJsonObject(run);
  ASSERT_EQ(object["attempts"].size(), 2u) << run.out;
  for (const auto& attempt : object["attempts"]) {
    EXPECT_EQ(attempt["error"], "the device went away (Input/output error)") << attempt;
    EXPECT_EQ(attempt["system_error"], EIO) << attempt;
  }
  EXPECT_EQ(object["diagnosis"]["code"], "gone") << run.out;
  // Told apart from silence: no time-out is waited out, and the wait is no spin.
  EXPECT_LT(run.elapsed, milliseconds(1500)) << run.elapsed.count();
  EXPECT_LT(run.cpu, milliseconds(150)) << run.cpu.count();
}

INSTANTIATE_TEST_SUITE_P(FailureReason, DeviceGoesAway,
                         ::testing::Values(std::vector<std::uint8_t>{},
                                           std::vector<std::uint8_t>{0x00, 0x06, 0x00}),
                         [](const auto& param) {
                           return param.param.empty() ? "beforeTheReply" : "duringTheReply";
                         });

TEST(FailureReason, DeviceGoneDuringAReplyIsToldInTheTextAndTheTrace) {
  ProgramRun run;
  {
    VanishingPeer peer({0x00, 0x06});
    run = RunCheckProgram({"--trace", peer.Path()});
  }
  EXPECT_EQ(run.exitCode, 1);
  const auto reasons = Reasons(run);
  ASSERT_GE(reasons.size(), 2u) << run.err;
  EXPECT_EQ(reasons[0], kPrefix + "at 9600 baud: the device went away (Input/output error)");
  EXPECT_EQ(reasons[1], kPrefix + "at 57600 baud: the device went away (Input/output error)");
  // The trace keeps the serial layer's own code and text, and the system's error beside it.
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex(R"(\] error EMiniCom code 1: CMiniCom::Read need read \d+, has read 0, )"
                          R"(time read \d+ \[system error 5: Input/output error\])")))
      << run.err;
}

struct AssumedCase {
  const char* name;
  sim::FaultSpec versionFault;
  std::vector<std::uint8_t> version;
  const char* error;   // a regular expression
  const char* traced;  // what --trace shows of it (a regular expression)
  // What the line showed, for a version the register gave but the tool does not know: the
  // diagnosis after the assumption, and the scan's REASON. "" and "-" for none.
  const char* diagnosis;
  const char* reason;
};

void PrintTo(const AssumedCase& c, std::ostream* os) { *os << c.name; }

class VersionAssumed : public ::testing::TestWithParam<AssumedCase> {};

TEST_P(VersionAssumed, TheOutcomeStaysAndTheAssumptionIsTold) {
  const AssumedCase& c = GetParam();
  sim::RegisterConfig config = RegisterOf(c.version, 300, Bytes("30000300"));
  if (c.versionFault.kind != sim::Fault::None) config.faults[0x34] = c.versionFault;
  sim::VirtualRegister reg(config);
  const std::regex error(c.error);

  const ProgramRun text = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.out, "Номер ККМ 30000300\nВерсия ККМ 3\n");
  const auto lines = Lines(text.err);
  ASSERT_EQ(lines.size(), *c.diagnosis ? 2u : 1u) << text.err;
  if (*c.diagnosis) {
    EXPECT_EQ(lines[1], kPrefix + "diagnosis: " + c.diagnosis);
  }
  const std::string lead = kPrefix + "version 3 is assumed: the version query met ";
  EXPECT_EQ(lines[0].rfind(lead, 0), 0u) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[0].substr(lead.size()), error)) << lines[0];

  const auto object = OnlyJsonObject(RunCheckProgram({"--json", reg.SlavePath()}));
  EXPECT_EQ(object["outcome"], "identified");
  EXPECT_EQ(object["table_version"], 300);
  EXPECT_EQ(object["version_assumed"], true);
  EXPECT_TRUE(std::regex_match(object["version_error"].get<std::string>(), error)) << object;
  EXPECT_EQ(object["attempts"], nlohmann::json::array());
  if (*c.diagnosis) {
    EXPECT_EQ(object["diagnosis"]["text"], c.diagnosis) << object;
  } else {
    EXPECT_FALSE(object.contains("diagnosis")) << object;
  }

  const ProgramRun trace = RunCheckProgram({"--trace", reg.SlavePath()});
  EXPECT_TRUE(std::regex_search(trace.err, std::regex(c.traced))) << trace.err;

  // A scan's row marks the version, and the table says below what the mark means.
  const ProgramRun scan = RunCheckProgram({"--scan", reg.SlavePath()});
  EXPECT_EQ(scan.exitCode, 0);
  const auto rows = Lines(scan.out);
  ASSERT_EQ(rows.size(), 3u) << scan.out;
  EXPECT_TRUE(std::regex_match(
      rows[1], std::regex(".*  identified  30000300 +3\\* +9600  " + std::string(c.reason))))
      << rows[1];
  EXPECT_EQ(rows[2],
            "* assumed: the register did not tell its version (its version query failed), and "
            "table version 300 is taken");
}

INSTANTIATE_TEST_SUITE_P(
    FailureReason, VersionAssumed,
    ::testing::Values(
        AssumedCase{"silentQuery",
                    {sim::Fault::Silence},
                    {3, 2},
                    "no answer within (2[0-9]{2}|3[0-9]{2}) ms",
                    R"(\] error EMiniCom code 1: CMiniCom::Read need read 2, has read 0)",
                    "",
                    "-"},
        AssumedCase{"garbledReply",
                    {sim::Fault::BadChecksum},
                    {3, 2},
                    "a reply with a bad checksum",
                    R"(\] error EVelbo code 2: CVelbo::getPacket: ERROR ks)",
                    "",
                    "-"},
        AssumedCase{"wrongCommand",
                    {sim::Fault::WrongCommand},
                    {3, 2},
                    "a reply to another command",
                    R"(\] error EVelbo code 2: CVelbo::get_version - pack.cmd !=kkm_querysale)",
                    "",
                    "-"},
        AssumedCase{"unknownVersion",
                    {},
                    {3, 5},
                    "a firmware version with no table",
                    R"(\] error EVelbo code 7: Неизвестная версия ПО ККМ)",
                    "the register gave firmware version 3.05, which this tool does not know: its "
                    "KKM number was read as for the oldest kind (table version 300)",
                    "unknown firmware 3\\.05"},
        // A number that does not show the bytes it was read from (100 times the first plus
        // the second) names them too: the register's own words beside the tool's reading.
        AssumedCase{"unknownVersionBytes",
                    {},
                    {255, 255},
                    "a firmware version with no table",
                    R"(\] error EVelbo code 7: )",
                    "the register gave firmware version 257.55 (bytes 0xFF 0xFF), which this tool "
                    "does not know: its KKM number was read as for the oldest kind (table version "
                    "300)",
                    "unknown firmware 257\\.55 \\(bytes 0xFF 0xFF\\)"},
        AssumedCase{"secondByteOver99",
                    {},
                    {2, 155},
                    "a firmware version with no table",
                    R"(\] error EVelbo code 7: )",
                    "the register gave firmware version 3.55 (bytes 0x02 0x9B), which this tool "
                    "does not know: its KKM number was read as for the oldest kind (table version "
                    "300)",
                    "unknown firmware 3\\.55 \\(bytes 0x02 0x9B\\)"},
        AssumedCase{"threeBytes",
                    {},
                    {3, 2, 1},
                    "a firmware version with no table",
                    R"(\] error EVelbo code 7: )",
                    "the register gave firmware version 0 (bytes 0x03 0x02 0x01), which this tool "
                    "does not know: its KKM number was read as for the oldest kind (table version "
                    "300)",
                    "unknown firmware 0 \\(bytes 0x03 0x02 0x01\\)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FailureReason, AKnownVersionIsNotAssumed) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({"--json", reg.SlavePath()});
  const auto object = OnlyJsonObject(run);
  EXPECT_EQ(object["version_assumed"], false);
  EXPECT_FALSE(object.contains("version_error"));
}

TEST(FailureReason, NoSuchDeviceNamesTheDeviceTriedForAPortNumberAndThePortsPresent) {
  // COM200 is /dev/ttyS199 here: a device no machine has. The ports present come from the
  // fixture tree, never from this machine's own sysfs.
  const ScopedEnv sysfs("VELBO7T_SYSFS", std::string(VELBO_SYSFS_FIXTURES) + "/linux-6.5");
  const ProgramRun run = RunCheckProgram({"200"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                kOpenFailedHeadline, kPrefix + "port \\\\.\\COM200",
                                kPrefix + "/dev/ttyS199: No such file or directory",
                                kPrefix + "hint: the ports present: /dev/ttyACM0, /dev/ttyS0 (the "
                                          "console), /dev/ttyUSB0 (velbo7t-check --list)"}));
  const auto object = OnlyJsonObject(RunCheckProgram({"--json", "200"}));
  EXPECT_EQ(object["system_error"], ENOENT);
  EXPECT_EQ(object["system_message"], "No such file or directory");
  EXPECT_EQ(object["hints"],
            nlohmann::json::array({"the ports present: /dev/ttyACM0, /dev/ttyS0 (the "
                                   "console), /dev/ttyUSB0 (velbo7t-check --list)"}));
}

TEST(FailureReason, NoSuchDeviceOnAMachineWithoutPortsSaysSo) {
  const TempDir empty;
  const ScopedEnv sysfs("VELBO7T_SYSFS", empty.Path());
  const ProgramRun run = RunCheckProgram({"/dev/no-such-velbo-port"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(Reasons(run), (std::vector<std::string>{
                              kPrefix + "/dev/no-such-velbo-port: No such file or directory",
                              kPrefix + "hint: this machine has no serial ports "
                                        "(velbo7t-check --list)"}));
}

TEST(FailureReason, PortNumberOutsideTheRangeSaysSoWithoutASystemError) {
  const ProgramRun run = RunCheckProgram({"260"});
  EXPECT_EQ(Reasons(run),
            (std::vector<std::string>{kPrefix + "COM260: no port has that number (0 to 255)"}));
  const auto object = OnlyJsonObject(RunCheckProgram({"--json", "260"}));
  EXPECT_EQ(object["system_error"], 0);
}

// A user without rights to the device: the program run as `nobody` (uid 65534, whose own group
// is nogroup) against a pseudo-terminal given each owner, group and mode a serial port may have.
// Only a group that may read and write the device is worth joining; a group the user is in per
// /etc/group but not in this login takes a new login; otherwise the mode lets only the owner in.
struct RightsCase {
  const char* name;
  const char* group;
  mode_t mode;
  gid_t loginGroup;  // the process's only group
  std::string hint;  // after "hint: "; DEVICE stands for the device's path
};

void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

class NoRights : public ::testing::TestWithParam<RightsCase> {};

std::string WithDevice(std::string text, const std::string& device) {
  const std::string mark = "DEVICE";
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
    text.replace(at, mark.size(), device);
  return text;
}

TEST_P(NoRights, TheHintFitsTheModeAndTheUsersGroups) {
  const RightsCase& c = GetParam();
  ASSERT_EQ(geteuid(), 0u) << "needs root to hand the device to other owners and groups";
  ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is missing";
  const group* grp = getgrnam(c.group);
  ASSERT_NE(grp, nullptr) << "this machine has no group " << c.group;
  // The program must be reachable by that user: every directory above it searchable.
  for (std::string dir = CheckProgramPath(); dir.size() > 1;) {
    dir = dir.substr(0, dir.rfind('/'));
    if (dir.empty()) break;
    struct stat info {};
    ASSERT_FALSE(stat(dir.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
        << dir << " is closed to other users";
  }

  sim::VirtualRegister reg(PlainRegister());
  const std::string device = reg.SlavePath();
  ASSERT_EQ(chown(device.c_str(), 0, grp->gr_gid), 0);
  ASSERT_EQ(chmod(device.c_str(), c.mode), 0);
  const std::vector<std::string> asNobody{"setpriv", "--reuid=65534",
                                          "--regid=" + std::to_string(c.loginGroup),
                                          "--clear-groups", CheckProgramPath()};
  auto args = asNobody;
  args.push_back(device);
  const ProgramRun text = RunProgram(args);
  EXPECT_EQ(text.exitCode, 2) << text.err;
  EXPECT_EQ(Lines(text.err),
            (std::vector<std::string>{kOpenFailedHeadline, kPrefix + "port " + device,
                                      kPrefix + device + ": Permission denied",
                                      kPrefix + "hint: " + WithDevice(c.hint, device)}));

  args = asNobody;
  args.insert(args.end(), {"--json", device});
  const auto object = OnlyJsonObject(RunProgram(args));
  EXPECT_EQ(object["system_error"], EACCES);
  EXPECT_EQ(object["system_message"], "Permission denied");
  EXPECT_EQ(object["hints"], nlohmann::json::array({WithDevice(c.hint, device)}));

  // Root, in every group, still reaches the register: the rights were all that was missing.
  EXPECT_EQ(RunCheckProgram({device}).exitCode, 0);
}

constexpr gid_t kNogroup = 65534;
constexpr gid_t kDaemon = 1;

INSTANTIATE_TEST_SUITE_P(
    FailureReason, NoRights,
    ::testing::Values(RightsCase{"group_may_use_it_user_not_in_it", "dialout", 0660, kNogroup,
                                 hinttext::JoinTheGroup("DEVICE", "dialout")},
                      RightsCase{"user_in_the_group_but_not_in_this_login", "nogroup", 0660,
                                 kDaemon, hinttext::LogInAgain("DEVICE", "nogroup")},
                      RightsCase{"owner_only", "root", 0600, kNogroup,
                                 hinttext::OwnerOnly("DEVICE", "0600 root:root")},
                      RightsCase{"group_may_only_write", "tty", 0620, kNogroup,
                                 hinttext::OwnerOnly("DEVICE", "0620 root:tty")},
                      RightsCase{"group_may_only_read", "dialout", 0640, kNogroup,
                                 hinttext::OwnerOnly("DEVICE", "0640 root:dialout")}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
