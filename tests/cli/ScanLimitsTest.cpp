// --scan where the system is not generous: a user allowed few threads, and a driver whose call
// never returns (a preloaded library that hangs one call on one device). Every port still gets
// its row and the scan ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "LoopbackListener.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "Tasks.h"
#include "TempDir.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A user id nothing on this machine runs as, so that its process count is the program's alone.
constexpr uid_t kScanUser = 47823;

struct ThreadLimitCase {
  const char* name;
  int threads;  // what the limit leaves the program, its main thread included
};

void PrintTo(const ThreadLimitCase& c, std::ostream* os) { *os << c.name; }

class ScanLimits : public ::testing::TestWithParam<ThreadLimitCase> {};

// 100 ports, registers on four of them and names that do not exist on the rest, by a user whose
// process limit leaves the program `threads` threads (prlimit, then setpriv to that user: the
// limit does not hold for root). Each port has its row, in the order given.
TEST_P(ScanLimits, EveryPortHasItsRowWithFewThreads) {
  ASSERT_EQ(geteuid(), 0u) << "running as another user with a process limit needs root";
  const std::map<std::size_t, std::string> placed = {
      {0, "10000000"}, {37, "10000037"}, {64, "10000064"}, {99, "10000099"}};
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < 100; ++i) {
    const auto it = placed.find(i);
    if (it == placed.end()) {
      ports.push_back("/dev/velbo7t-no-such-port-" + std::to_string(i));
      continue;
    }
    registers.push_back(
        std::make_unique<sim::VirtualRegister>(RegisterOf({3, 2}, 302, Bytes(it->second))));
    ASSERT_EQ(chown(registers.back()->SlavePath().c_str(), kScanUser, kScanUser), 0);
    ports.push_back(registers.back()->SlavePath());
  }
  const int others = TasksOf(kScanUser);
  ASSERT_GE(others, 0);
  const std::string user = std::to_string(kScanUser);
  std::vector<std::string> argv = {"prlimit",
                                   "--nproc=" + std::to_string(others + GetParam().threads),
                                   "setpriv",
                                   "--reuid=" + user,
                                   "--regid=" + user,
                                   "--clear-groups",
                                   CheckProgramPath(),
                                   "--scan",
                                   "--json"};
  argv.insert(argv.end(), ports.begin(), ports.end());
  // The sanitizer build's leak check runs at exit from a thread of its own, which a program at its
  // process limit may not get (the signal watcher still holds its thread then): the leak check
  // is left to the other tests (a no-op in other builds).
  const ScopedEnv noLeakCheck("LSAN_OPTIONS", "detect_leaks=0");
  const ProgramRun run = RunProgram(argv, 60s);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), ports.size()) << run.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    EXPECT_EQ(row["port"], ports[i]);
    const auto it = placed.find(i);
    if (it == placed.end()) {
      EXPECT_EQ(row["outcome"], "open_failed") << rows[i];
      EXPECT_EQ(row["system_error"], ENOENT) << rows[i];
    } else {
      EXPECT_EQ(row["outcome"], "identified") << rows[i];
      EXPECT_EQ(row["kkm_number"], it->second) << rows[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanLimits,
                         ::testing::Values(ThreadLimitCase{"no_thread_at_all", 1},
                                           ThreadLimitCase{"no_thread_for_a_check", 2},
                                           ThreadLimitCase{"one_check_at_a_time", 3},
                                           ThreadLimitCase{"four_checks_at_a_time", 6}),
                         [](const auto& test) { return std::string(test.param.name); });

// A scan of silent lines under a descriptor limit (`prlimit --nofile=LIMIT`), with a lock
// directory of its own.
struct LimitedScan {
  std::vector<std::unique_ptr<PtyLine>> lines;
  TempDir locks;
  ScopedEnv lockDir{"VELBO7T_LOCKDIR", locks.Path()};

  // `whileRunning` as ProgramSetup's (prlimit runs the program in its own process).
  ProgramRun Run(const std::string& limit, std::size_t ports,
                 const std::vector<std::string>& options,
                 const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> argv = {"prlimit", "--nofile=" + limit, CheckProgramPath(), "--scan"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (std::size_t i = 0; i < ports; ++i) {
      lines.push_back(std::make_unique<PtyLine>());
      argv.push_back(lines.back()->Path());
    }
    ProgramSetup setup;
    setup.timeout = 60s;
    setup.whileRunning = whileRunning;
    return RunProgram(argv, setup);
  }
};

// The program's soft descriptor limit as /proc shows it; 0 while the process is not the program
// yet (prlimit, whose limits are this process's until it sets them) or cannot be read.
rlim_t SoftDescriptorLimit(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (std::filesystem::read_symlink(proc + "/exe", error) !=
      std::filesystem::canonical(CheckProgramPath(), error))
    return 0;
  std::ifstream limits(proc + "/limits");
  for (std::string line; std::getline(limits, line);)
    if (line.rfind("Max open files", 0) == 0) return std::stoul(line.substr(14));
  return 0;
}

struct DescriptorCase {
  const char* name;
  rlim_t soft;  // the program's descriptor limit
  rlim_t hard;  // 0: this process's own hard limit
  std::size_t ports;
  bool raised;  // the program raises its soft limit (the hard one allows more than `soft`)
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class ScanDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

// Silent lines, more than the program's descriptor limit leaves it at once: each is checked all
// the same (its row says no register answered), the scan raising its limit where the hard limit
// allows and waiting for descriptors where it does not. No row says busy or names a holder.
TEST_P(ScanDescriptors, EveryPortIsCheckedAndNoneCalledBusy) {
  const DescriptorCase& c = GetParam();
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  const rlim_t hard = c.hard != 0 ? c.hard : own.rlim_max;
  // This process holds two descriptors a line.
  if (own.rlim_cur < 2 * c.ports + 64) {
    own.rlim_cur = std::min<rlim_t>(own.rlim_max, 2 * c.ports + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
  }
  ASSERT_GE(own.rlim_cur, 2 * c.ports + 64) << "this process may not hold the lines";
  LimitedScan scan;
  bool raised = false;
  const ProgramRun run = scan.Run(
      std::to_string(c.soft) + ":" + std::to_string(hard), c.ports, {"--json"}, [&](pid_t pid) {
        if (c.raised) raised = WaitUntil([&] { return SoftDescriptorLimit(pid) > c.soft; }, 10s);
      });
  const auto& lines = scan.lines;
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(raised, c.raised) << "the soft limit was not raised";
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), c.ports) << run.out;
  std::size_t checked = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    EXPECT_EQ(row["port"], lines[i]->Path());
    EXPECT_FALSE(row.contains("busy")) << rows[i];
    EXPECT_NE(row.value("system_error", 0), EBUSY) << rows[i];
    checked += row["outcome"] == "link_failed";
  }
  EXPECT_EQ(checked, c.ports) << run.out;
  EXPECT_EQ(DirectoryEntries(scan.locks.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanDescriptors,
                         ::testing::Values(DescriptorCase{"soft_40_hard_4096", 40, 4096, 60, true},
                                           DescriptorCase{"soft_and_hard_40", 40, 40, 60, false},
                                           DescriptorCase{"default_soft_1024", 1024, 0, 1100,
                                                          true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Descriptors enough for the program's own (the three standard streams, the stop signals' watch
// and its wake-up) and a port's, but not for its lock file as well.
constexpr int kTooFewDescriptors = 6;

// A hard limit that leaves no descriptor for a port at all: each row says so in the system's own
// words, as a port not opened, and none says busy, names a holder or a lock file to remove.
TEST(ScanDescriptors, TooFewForAnyPortIsSaidAsSuch) {
  LimitedScan scan;
  const ProgramRun run = scan.Run(std::to_string(kTooFewDescriptors), 4, {});
  const auto& lines = scan.lines;
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), lines.size() + 1) << run.out;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rfind(lines[i - 1]->Path(), 0), 0u) << rows[i];
    EXPECT_NE(rows[i].find("Too many open files"), std::string::npos) << rows[i];
  }
  for (const char* never : {"busy", "lock file", "has it open", "exclusive use"}) {
    EXPECT_EQ(run.out.find(never), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(never), std::string::npos) << run.err;
  }
  EXPECT_EQ(DirectoryEntries(scan.locks.Path()), std::vector<std::string>{});

  // The same in JSON, with what to do about it.
  LimitedScan again;
  const ProgramRun asJson = again.Run(std::to_string(kTooFewDescriptors), 2, {"--json"});
  const std::vector<std::string> objects = Lines(asJson.out);
  ASSERT_EQ(objects.size(), 2u) << asJson.out << asJson.err;
  for (const std::string& line : objects) {
    const json row = json::parse(line);
    EXPECT_EQ(row["outcome"], "open_failed") << line;
    EXPECT_EQ(row["system_error"], EMFILE) << line;
    EXPECT_EQ(row["system_message"], "Too many open files") << line;
    EXPECT_FALSE(row.contains("busy")) << line;
    EXPECT_EQ(row["hints"], json::array({"velbo7t-check has as many files open as its limit "
                                         "allows (ulimit -n): raise the limit, or check fewer "
                                         "ports at once"}))
        << line;
  }
}

// The preloaded library hangs `call` on `path` in the program run with it.
class HungDriver {
 public:
  HungDriver(const std::string& path, const std::string& call)
      : preload_("LD_PRELOAD", VELBO_HANG_SHIM),
        path_("VELBO7T_HANG_PATH", path),
        call_("VELBO7T_HANG_CALL", call) {}

 private:
  ScopedEnv preload_;
  ScopedEnv path_;
  ScopedEnv call_;
};

const std::string kMissing = "/dev/velbo7t-no-such-port";

struct HangCase {
  const char* call;
  std::string other;  // beside the hung port: "register", "silent" or "missing"
  int exitCode;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.call << "_beside_" << c.other; }

class ScanHang : public ::testing::TestWithParam<HangCase> {};

// A port whose driver never returns from one call is given up after the limit (shortened here
// through the test hook) with its own row, and the other port's row is what it would be alone.
TEST_P(ScanHang, TheHungPortIsGivenUpAndTheOtherAnswers) {
  const HangCase& c = GetParam();
  PtyLine hung;
  sim::VirtualRegister reg(PlainRegister());
  PtyLine silent;
  const std::string other = c.other == "register" ? reg.SlavePath()
                            : c.other == "silent" ? silent.Path()
                                                  : kMissing;
  const std::string otherOutcome = c.other == "register" ? "identified"
                                   : c.other == "silent" ? "link_failed"
                                                         : "open_failed";
  const ScopedEnv limit("VELBO7T_TEST_PORT_LIMIT_MS", "2000");
  const HungDriver driver(hung.Path(), c.call);
  const ProgramRun run = RunCheckProgram({"--scan", "--json", hung.Path(), other}, 20s);
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  const json given = json::parse(rows[0]);
  EXPECT_EQ(given["port"], hung.Path());
  EXPECT_EQ(given["outcome"], "open_failed");
  EXPECT_EQ(given["system_error"], 0);
  EXPECT_EQ(given["system_message"], "the driver did not answer within 2 s");
  EXPECT_EQ(given["message"], kOpenFailedHeadline);
  const json answered = json::parse(rows[1]);
  EXPECT_EQ(answered["port"], other);
  EXPECT_EQ(answered["outcome"], otherOutcome) << rows[1];
  EXPECT_GE(run.elapsed, 2000ms);
  EXPECT_LT(run.elapsed, 7000ms);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ScanHang,
    ::testing::Values(HangCase{"open", "register", 0}, HangCase{"tcsetattr", "silent", 1},
                      HangCase{"ioctl", "missing", 2}, HangCase{"close", "register", 0}),
    [](const auto& test) { return std::string(test.param.call) + "_beside_" + test.param.other; });

// The real limit, once: a driver that never answers the open holds the scan 10 s, no more.
TEST(ScanHungDriver, TheTableSaysTheDriverDidNotAnswerWithinTenSeconds) {
  PtyLine hung;
  sim::VirtualRegister reg(PlainRegister());
  const HungDriver driver(hung.Path(), "open");
  const ProgramRun run = RunCheckProgram({"--scan", reg.SlavePath(), hung.Path()}, 30s);
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1].rfind(reg.SlavePath() + "  identified", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(hung.Path(), 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("cannot open"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("the driver did not answer within 10 s"), std::string::npos) << lines[2];
  EXPECT_GE(run.elapsed, 10000ms);
  EXPECT_LT(run.elapsed, 14000ms);
}

// The given-up row's reason in the user's language, once, in the encoding asked: in UTF-8 and,
// the same words, in Windows-1251 (never a translation converted as if it were the system's).
TEST(ScanHungDriver, TheGivenUpReasonIsSaidInTheUsersLanguageAndEncoding) {
  const ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
  const ScopedEnv limit("VELBO7T_TEST_PORT_LIMIT_MS", "500");
  std::string table;
  for (const char* encoding : {"utf-8", "cp1251"}) {
    SCOPED_TRACE(encoding);
    PtyLine hung;
    const HungDriver driver(hung.Path(), "open");
    const ProgramRun run = RunCheckProgram({"--scan", "--encoding", encoding, hung.Path()}, 20s);
    ASSERT_FALSE(run.timedOut) << "the scan did not end";
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    if (std::string(encoding) == "utf-8") {
      table = lines[1].substr(hung.Path().size());
      EXPECT_NE(table.find("500"), std::string::npos) << table;
      EXPECT_NE(table.find("\xD0"), std::string::npos) << "no Russian in " << table;
      EXPECT_EQ(table.find_first_of("?abcdefghijklmnopqrstuvwxyz"), std::string::npos) << table;
    } else {
      EXPECT_EQ(lines[1].substr(hung.Path().size()), Cp1251Of(table)) << lines[1];
    }
  }
}

// A register that trickles every reply within the line's time-outs takes its check well past the
// limit (shortened here through the test hook), though no call that only a driver ends comes near
// it: the scan waits for the replies and identifies the register.
TEST(ScanSlowRegister, ARegisterThatTricklesItsRepliesWithinTheTimeOutsIsIdentified) {
  sim::RegisterConfig config = PlainRegister();
  // 25 ms before every byte: within the 50 ms a byte may lag, and the 100 + 50 k ms of a read.
  for (const int command : {0x04, 0x34, 0x15})
    config.faults[static_cast<std::uint8_t>(command)] = {sim::Fault::Trickle, 25};
  sim::VirtualRegister reg(config);
  const ScopedEnv limit("VELBO7T_TEST_PORT_LIMIT_MS", "300");
  const ProgramRun run = RunCheckProgram({"--scan", "--json", reg.SlavePath()}, 30s);
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 1u) << run.out;
  const json row = json::parse(rows[0]);
  EXPECT_EQ(row["outcome"], "identified") << rows[0];
  EXPECT_EQ(row["kkm_number"], "12345678") << rows[0];
  EXPECT_GT(run.elapsed, 600ms) << "the replies came too fast to show anything";
}

// A device server that takes the connection and never says a word holds the port's open past the
// limit: the row names the device server, not a driver of this system's.
TEST(ScanSlowDeviceServer, TheGivenUpRowNamesTheDeviceServer) {
  // Listening is enough: the system completes the connection, and nobody answers on it.
  const LoopbackListener server(4);
  ASSERT_TRUE(server.Listening());
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  const ScopedEnv limit("VELBO7T_TEST_PORT_LIMIT_MS", "300");
  const ProgramRun run = RunCheckProgram({"--scan", "--json", url}, 30s);
  ASSERT_FALSE(run.timedOut) << "the scan did not end";
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 1u) << run.out;
  const json row = json::parse(rows[0]);
  EXPECT_EQ(row["outcome"], "open_failed") << rows[0];
  EXPECT_EQ(row["system_message"], "the device server did not answer within 300 ms") << rows[0];
}

// A stop signal while one line's driver holds its call: the other line, set up by then, is put
// back and the program ends at once, the hung line left as it is.
TEST(ScanHungDriver, AStopSignalPutsTheOtherLineBackAndEnds) {
  PtyLine hung;
  PtyLine silent;
  const termios before = silent.Settings();
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  const HungDriver driver(hung.Path(), "tcsetattr");
  const ScopedEnv limit("VELBO7T_TEST_PORT_LIMIT_MS", "8000");
  ProgramSetup setup;
  setup.timeout = 20s;
  bool changed = false;
  setup.whileRunning = [&](pid_t pid) {
    // The silent line made raw: its check is under way beside the hung one.
    const Deadline deadline(5s);
    while (!deadline.Passed() && !changed) {
      changed = (silent.Settings().c_lflag & ICANON) == 0;
      std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGINT);
  };
  const ProgramRun run = RunCheckProgram({"--scan", hung.Path(), silent.Path()}, setup);
  EXPECT_TRUE(changed) << "the silent line was never set up";
  ASSERT_FALSE(run.timedOut) << "the signal did not end the scan";
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_EQ(run.err, "velbo7t-check: stopped by SIGINT; the port is released\n");
  const termios after = silent.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

}  // namespace
