// A stop signal ends velbo7t-check at once whatever its output and its process limit do: with
// stdout and stderr on a pipe that is full and that nobody reads (`... 2>&1 | less` left alone, a
// supervisor's pipe), and with no thread to spare for the signal watcher (a user's process limit).
// Either way the line goes back as it was found, the lock file goes, and the program ends with
// 128 plus the signal's number within a second. A scan stopped while hundreds of its threads are
// opening ports leaves no file in the lock directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CheckProgram.h"
#include "ChildProcess.h"
#include "Deadline.h"
#include "DeviceHolder.h"
#include "DirectoryWatch.h"
#include "EnvVar.h"
#include "LineWatch.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "Tasks.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

// A user id nothing on this machine runs as, so that its process count is the program's alone.
constexpr uid_t kStopUser = 47824;  // the first of the cases' users
// How long a stop may take: a line change under way is waited for that long at most.
constexpr auto kStopTime = 1000ms;

// A pipe whose write end takes nothing more: what the program writes there waits for a reader
// that never comes.
struct FullPipe {
  FullPipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int flags = fcntl(fds[1], F_GETFL);
    fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    std::size_t n = 0;
    for (ssize_t w; (w = write(fds[1], block.data(), block.size())) > 0;) n += w;
    // A write of one byte is refused too: not a byte more fits.
    while (write(fds[1], ".", 1) == 1) ++n;
    filled = n;
    fcntl(fds[1], F_SETFL, flags);  // the program gets it as a pipe is usually given: blocking
  }
  ~FullPipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  // Everything in it after the filler.
  std::string After() const {
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all.size() > filled ? all.substr(filled) : std::string();
  }
  int fds[2] = {-1, -1};
  std::size_t filled = 0;
};

struct StopCase {
  const char* name;
  int number;
  int exitCode;
  bool fullPipe;  // stdout and stderr on a full pipe nobody reads (else on a pipe read at the end)
  bool noThread;  // a process limit that leaves the program its main thread alone
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// Each case's own user: the process limit counts every task of the user, so cases run side by
// side (ctest -j) must not share one.
uid_t StopUserOf(const StopCase& c) {
  return kStopUser + static_cast<uid_t>(c.number * 4 + (c.fullPipe ? 2 : 0) + (c.noThread ? 1 : 0));
}

class StopAtOnce : public ::testing::TestWithParam<StopCase> {};

// A register at another speed: the check waits out its time-outs with the port held all along,
// raw, exclusive and locked. The signal comes when the first request is seen on the line.
TEST_P(StopAtOnce, PutsTheLineBackRemovesTheLockAndEnds) {
  const StopCase& c = GetParam();
  ASSERT_EQ(geteuid(), 0u) << "running as another user with a process limit needs root";
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const uid_t stopUser = StopUserOf(c);
  ASSERT_EQ(chown(reg.SlavePath().c_str(), stopUser, stopUser), 0);
  TempDir locks;
  ASSERT_EQ(chmod(locks.Path().c_str(), 01777), 0);
  const ScopedEnv lockDir("VELBO7T_LOCKDIR", locks.Path());
  const std::string lock = locks.File(LockNameOf(reg.SlavePath()));
  LineWatch watch(reg.SlavePath());
  ASSERT_TRUE(watch.Valid());
  // Settings the check never makes, so that a line it leaves as it set it shows.
  termios odd = watch.Settings();
  cfsetspeed(&odd, B1200);
  odd.c_lflag |= ICANON | ECHO;
  {
    const int fd = open(reg.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &odd), 0);
    close(fd);
  }
  const termios before = watch.Settings();

  FullPipe full;
  int plain[2] = {-1, -1};
  ASSERT_EQ(pipe2(plain, O_CLOEXEC), 0);
  ASSERT_TRUE(!c.fullPipe || full.filled > 0) << "the pipe could not be filled";
  const int output = c.fullPipe ? full.fds[1] : plain[1];

  // Root is not held to RLIMIT_NPROC: the program runs as a user of its own whose count of tasks
  // is what runs now plus one, its main thread (prlimit, then setpriv to that user). The user
  // always gets a limit, high where threads are to spare, so that each case differs in that alone.
  const std::string user = std::to_string(stopUser);
  const int others = TasksOf(stopUser);
  ASSERT_GE(others, 0);
  std::vector<std::string> args = {
      "prlimit",          "--nproc=" + std::to_string(others + (c.noThread ? 1 : 64)),
      "setpriv",          "--reuid=" + user,
      "--regid=" + user,  "--clear-groups",
      CheckProgramPath(), reg.SlavePath()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  // The sanitizer build's leak check needs a thread at exit that the limit does not leave.
  const ScopedEnv noLeakCheck("LSAN_OPTIONS", "detect_leaks=0");
  ChildProcess child([&] {
    // Between fork and exec: nothing but system calls.
    dup2(devNull, 0);
    dup2(output, 1);
    dup2(output, 2);
    execvp(argv[0], argv.data());
    return 127;
  });
  close(devNull);
  close(plain[1]);

  const bool requested = WaitUntil([&] { return !reg.Requests().empty(); }, 5s);
  std::optional<int> exitCode;
  long long stopMs = -1;
  if (requested) {
    EXPECT_EQ(watch.Exclusive(), 1);
    EXPECT_FALSE(SameSettings(before, watch.Settings())) << "the check did not set the line up";
    EXPECT_TRUE(FileExists(lock)) << "no lock file while the check held the port";
    if (c.noThread) {
      EXPECT_EQ(ThreadsOf(child.Pid()), 1) << "the program had a thread to spare";
    }
    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(::kill(child.Pid(), c.number), 0);
    exitCode = child.Wait(kStopTime + kSlack);
    stopMs = MsSince(sent);
  }
  ASSERT_TRUE(requested) << "the check never sent a request";
  ASSERT_TRUE(exitCode.has_value()) << "the signal did not end the program";
  EXPECT_EQ(*exitCode, c.exitCode);
  EXPECT_LT(stopMs, (kStopTime + kSlack).count());
  EXPECT_TRUE(SameSettings(before, watch.Settings())) << "the line was not put back";
  EXPECT_EQ(watch.Exclusive(), 0);
  EXPECT_TRUE(LockFree(reg.SlavePath()));
  EXPECT_FALSE(FileExists(lock)) << "the lock file was left";

  const std::string line =
      std::string("velbo7t-check: stopped by ") + c.name + "; the port is released\n";
  if (c.fullPipe) {
    // Only as much of the line as the pipe took without waiting: none of it, or its start.
    const std::string after = full.After();
    EXPECT_EQ(line.rfind(after, 0), 0u) << after;
  } else {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(plain[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    EXPECT_EQ(text, line);
  }
  close(plain[0]);
}

INSTANTIATE_TEST_SUITE_P(Stop, StopAtOnce,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM, 143, true, false},
                                           StopCase{"SIGINT", SIGINT, 130, true, false},
                                           StopCase{"SIGTERM", SIGTERM, 143, false, true},
                                           StopCase{"SIGHUP", SIGHUP, 129, false, true},
                                           StopCase{"SIGINT", SIGINT, 130, true, true}),
                         [](const auto& test) {
                           const StopCase& c = test.param;
                           return std::string(c.name) + (c.fullPipe ? "_full_pipe" : "_read_pipe") +
                                  (c.noThread ? "_no_thread" : "_threads");
                         });

// The lock directory's entries, as one line for a failure message.
std::string Listed(const std::vector<std::string>& names) {
  std::string all = std::to_string(names.size()) + " left:";
  for (const std::string& name : names) all += " " + name;
  return all;
}

// How many lock files have been made in a directory since the watch began (each counted once).
class LocksMade {
 public:
  explicit LocksMade(const std::string& dir) : watch_(dir) {}
  bool Valid() const { return watch_.Valid(); }
  std::size_t Count() {
    for (const std::string& name : watch_.Changes())
      if (name.rfind("LCK..", 0) == 0) names_.insert(name);
    return names_.size();
  }

 private:
  DirectoryWatch watch_;
  std::set<std::string> names_;
};

// The lines a stopped program left for exclusive use: none, if it put them all back.
std::size_t LeftExclusive(const std::vector<std::unique_ptr<PtyLine>>& lines) {
  std::size_t n = 0;
  for (const auto& line : lines) n += LineWatch(line->Path()).Exclusive() != 0;
  return n;
}

struct ScanStopCase {
  const char* name;
  std::size_t locks;  // the stop comes once this many lock files have been made
};

void PrintTo(const ScanStopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringScan : public ::testing::TestWithParam<ScanStopCase> {};

// A scan of hundreds of silent lines stopped while its threads are still opening ports, from its
// first lock file on: every round leaves the lock directory empty, neither a lock file nor a file
// one was made from, and every line put back.
TEST_P(StopDuringScan, LeavesNoFileInTheLockDirectory) {
  constexpr std::size_t kPorts = 300;
  constexpr int kRounds = 4;
  std::vector<std::unique_ptr<PtyLine>> lines;
  std::vector<std::string> args = {"--scan", "--json"};
  for (std::size_t i = 0; i < kPorts; ++i) {
    lines.push_back(std::make_unique<PtyLine>());
    args.push_back(lines.back()->Path());
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir locks;
    const ScopedEnv lockDir("VELBO7T_LOCKDIR", locks.Path());
    LocksMade made(locks.Path());
    ASSERT_TRUE(made.Valid());
    ProgramSetup setup;
    setup.timeout = 30s;
    bool reached = false;
    setup.whileRunning = [&](pid_t pid) {
      reached = WaitUntil([&] { return made.Count() >= GetParam().locks; }, 10s, 1ms);
      kill(pid, SIGTERM);
    };
    const ProgramRun run = RunCheckProgram(args, setup);
    EXPECT_TRUE(reached) << "never " << GetParam().locks << " lock files";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 143) << run.err;
    const std::vector<std::string> left = DirectoryEntries(locks.Path());
    EXPECT_TRUE(left.empty()) << Listed(left);
    EXPECT_EQ(LeftExclusive(lines), 0u) << "lines not put back";
  }
}

// With no thread to spare the signal is handled on the thread that checks, which it may stop in
// the middle of taking a lock file: the handler removes whatever of it exists all the same. The
// stop comes as the round's lock file appears, one port later each round.
TEST(StopDuringScanWithNoThread, LeavesNoFileInTheLockDirectory) {
  ASSERT_EQ(geteuid(), 0u) << "running as another user with a process limit needs root";
  constexpr uid_t kUser = kStopUser + 100;  // beyond the cases' users above
  constexpr int kRounds = 4;
  std::vector<std::unique_ptr<PtyLine>> lines;
  const std::string user = std::to_string(kUser);
  for (int i = 0; i < kRounds + 4; ++i) {
    lines.push_back(std::make_unique<PtyLine>());
    ASSERT_EQ(chown(lines.back()->Path().c_str(), kUser, kUser), 0);
  }
  const ScopedEnv noLeakCheck("LSAN_OPTIONS", "detect_leaks=0");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir locks;
    ASSERT_EQ(chmod(locks.Path().c_str(), 01777), 0);
    const ScopedEnv lockDir("VELBO7T_LOCKDIR", locks.Path());
    const int others = TasksOf(kUser);
    ASSERT_GE(others, 0);
    std::vector<std::string> argv = {"prlimit",          "--nproc=" + std::to_string(others + 1),
                                     "setpriv",          "--reuid=" + user,
                                     "--regid=" + user,  "--clear-groups",
                                     CheckProgramPath(), "--scan"};
    for (const auto& line : lines) argv.push_back(line->Path());
    LocksMade made(locks.Path());
    ASSERT_TRUE(made.Valid());
    ProgramSetup setup;
    setup.timeout = 60s;
    bool reached = false;
    int threads = 0;
    setup.whileRunning = [&](pid_t pid) {
      reached = WaitUntil([&] { return made.Count() > static_cast<std::size_t>(round); }, 20s, 1ms);
      threads = ThreadsOf(pid);
      kill(pid, SIGTERM);
    };
    const ProgramRun run = RunProgram(argv, setup);
    EXPECT_TRUE(reached) << "never " << round + 1 << " lock files";
    EXPECT_EQ(threads, 1) << "the program had a thread to spare";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 143) << run.err;
    const std::vector<std::string> left = DirectoryEntries(locks.Path());
    EXPECT_TRUE(left.empty()) << Listed(left);
    EXPECT_EQ(LeftExclusive(lines), 0u) << "lines not put back";
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, StopDuringScan,
                         ::testing::Values(ScanStopCase{"at_the_first_lock", 1},
                                           ScanStopCase{"at_twenty_locks", 20},
                                           ScanStopCase{"at_a_hundred_locks", 100},
                                           ScanStopCase{"at_two_hundred_locks", 200},
                                           ScanStopCase{"at_the_last_lock", 300}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
