// --wait on sysfs trees the test changes while the program waits: the port added is found, said
// with what the list knows of it and checked; one added and taken away again is named; the console
// is left alone; no port in time is exit 1; each of the wait's own outcomes is one JSON object; a
// stop signal stops the wait, one the caller ignored does not. Then the wait woken by the kernel's
// own uevents, in a mount namespace where the tree is /sys: what the kernel tells of a port is
// weighed against what is listed. The trees' devices do not exist, so that the check of a found
// port fails at its open: what the register behind a real adapter answers is the QEMU guest's to
// show (tests/guest).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CheckProgram.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "SysfsTree.h"
#include "Tasks.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far more than any of these waits takes on a loaded machine.
constexpr std::chrono::milliseconds kLimit = 20s;

// What a pipe of the program has given so far, read as it comes.
class PipeText {
 public:
  explicit PipeText(int fd) : fd_(fd) {}
  // Reads until `text` has come (true) or the limit passes or the pipe ends (false).
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = kLimit) {
    const Deadline deadline(limit);
    while (text_.find(text) == std::string::npos) {
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, deadline.LeftMs()) <= 0 || !ReadSome()) return false;
    }
    return true;
  }
  // Everything, once the program has ended.
  const std::string& All() {
    while (ReadSome()) {
    }
    return text_;
  }

 private:
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  std::string text_;
};

// An FTDI adapter's ttyUSB on a USB device, as the list reads it. The device does not exist.
void PlugAdapter(const std::string& root, const std::string& name) {
  const fs::path device = AddTty(root, name, "usb");
  fs::create_directory_symlink("../../bus/usb/drivers/ftdi_sio", device / "driver");
  const std::pair<const char*, const char*> attributes[] = {{"idVendor", "0403"},
                                                            {"idProduct", "6001"},
                                                            {"manufacturer", "FTDI"},
                                                            {"product", "FT232R USB UART"},
                                                            {"serial", "VELBOW01"}};
  for (const auto& [file, value] : attributes) std::ofstream(device / file) << value << "\n";
}

void Unplug(const std::string& root, const std::string& name) {
  fs::remove(fs::path(root) / "class" / "tty" / name);
  fs::remove_all(fs::path(root) / "devices" / ("dev-" + name));
}

const char kWaiting[] = "velbo7t-check: waiting 20 seconds for a serial port to appear\n";
const char kAppeared[] = "velbo7t-check: /dev/ttyUSB93 appeared\n";
const char kListLine[] =
    "/dev/ttyUSB93  ftdi_sio  0403:6001  FTDI  FT232R USB UART  serial VELBOW01";

TEST(Wait, APortPluggedInIsSaidWithWhatTheListKnowsAndChecked) {
  TempDir tree;
  AddTty(tree.Path(), "ttyS4", "pnp");  // there from the start: never the new one
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  ChildProcess child({CheckProgramPath(), "--wait", "20", "--json"}, ProgramSetup{});
  PipeText err(child.Stderr());
  ASSERT_TRUE(err.WaitFor(kWaiting)) << err.All();
  PlugAdapter(tree.Path(), "ttyUSB93");
  ASSERT_TRUE(err.WaitFor(kAppeared)) << err.All();
  // No such device: the check's own outcome, and its exit code.
  EXPECT_EQ(child.Wait(kLimit), 2);
  const nlohmann::json outcome = nlohmann::json::parse(PipeText(child.Stdout()).All());
  EXPECT_EQ(outcome["outcome"], "open_failed");
  EXPECT_EQ(outcome["port"], "/dev/ttyUSB93");
  // Still listed after its check: not one that went away.
  EXPECT_EQ(err.All().find("went away"), std::string::npos) << err.All();
  EXPECT_EQ(
      err.All().rfind(
          std::string(kWaiting) + kAppeared + "velbo7t-check: checking " + kListLine + "\n", 0),
      0u)
      << err.All();
}

TEST(Wait, APortThatComesAndGoesBeforeItsCheckIsNamed) {
  TempDir tree;
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  // Settled only long after the test has taken it away again.
  const ScopedEnv settle("VELBO7T_TEST_SETTLE_MS", "600000");
  ChildProcess child({CheckProgramPath(), "--wait", "20"}, ProgramSetup{});
  PipeText err(child.Stderr());
  ASSERT_TRUE(err.WaitFor(kWaiting)) << err.All();
  PlugAdapter(tree.Path(), "ttyUSB93");
  ASSERT_TRUE(err.WaitFor(kAppeared)) << err.All();
  Unplug(tree.Path(), "ttyUSB93");
  EXPECT_EQ(child.Wait(kLimit), 2);
  EXPECT_EQ(err.All(), std::string(kWaiting) + kAppeared +
                           "velbo7t-check: /dev/ttyUSB93 appeared and went away\n");
  EXPECT_EQ(PipeText(child.Stdout()).All(), "");
}

TEST(Wait, TheConsoleAppearingIsNotChecked) {
  TempDir tree;
  SetConsoles(tree.Path(), "tty0 ttyUSB93");
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ScopedEnv settle("VELBO7T_TEST_SETTLE_MS", "0");
  ChildProcess child({CheckProgramPath(), "--wait", "20"}, ProgramSetup{});
  PipeText err(child.Stderr());
  ASSERT_TRUE(err.WaitFor(kWaiting)) << err.All();
  PlugAdapter(tree.Path(), "ttyUSB93");
  EXPECT_EQ(child.Wait(kLimit), 2);
  EXPECT_EQ(err.All(), std::string(kWaiting) + kAppeared +
                           "velbo7t-check: /dev/ttyUSB93 is the system console: not checked "
                           "(name it as PORT to check it)\n");
}

TEST(Wait, NoNewPortInTimeIsExit1) {
  TempDir tree;
  PlugAdapter(tree.Path(), "ttyUSB93");  // there from the start
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ProgramRun run = RunCheckProgram({"--wait", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "velbo7t-check: waiting 1 second for a serial port to appear\n"
            "velbo7t-check: no serial port appeared within 1 second\n");
  EXPECT_EQ(run.out, "");
  EXPECT_GE(run.elapsed, 1s);
}

// With --json every outcome is one object on stdout, the wait's own as well as its check's; stderr
// says the same as without it.
TEST(Wait, EachOfItsOwnOutcomesIsOneJsonObject) {
  const struct {
    const char* what;
    const char* seconds;
    const char* settleMs;
    bool startWithAdapter;  // else the adapter is plugged in while the program waits
    bool console;           // the adapter's port is the kernel's console
    bool unplug;            // taken away again once it has been named
    int exitCode;
    const char* said;  // on stderr
    nlohmann::json object;
  } cases[] = {
      {"no new port in time",
       "1",
       "0",
       true,
       false,
       false,
       1,
       "velbo7t-check: no serial port appeared within 1 second\n",
       {{"outcome", "no_new_port"},
        {"message", "no serial port appeared within 1 second"},
        {"seconds", 1}}},
      {"a port that came and went before its check",
       "20",
       "600000",
       false,
       false,
       true,
       2,
       "velbo7t-check: /dev/ttyUSB93 appeared and went away\n",
       {{"outcome", "went_away"},
        {"port", "/dev/ttyUSB93"},
        {"message", "/dev/ttyUSB93 appeared and went away"},
        {"hints", nlohmann::json::array()}}},
      {"the console",
       "20",
       "0",
       false,
       true,
       false,
       2,
       "velbo7t-check: /dev/ttyUSB93 is the system console: not checked (name it as PORT to check "
       "it)\n",
       {{"outcome", "skipped"},
        {"port", "/dev/ttyUSB93"},
        {"reason", "the system console (checked only when named)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tree;
    if (c.console) SetConsoles(tree.Path(), "tty0 ttyUSB93");
    if (c.startWithAdapter) PlugAdapter(tree.Path(), "ttyUSB93");
    const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
    const ScopedEnv settle("VELBO7T_TEST_SETTLE_MS", c.settleMs);
    ChildProcess child({CheckProgramPath(), "--wait", c.seconds, "--json"}, ProgramSetup{});
    PipeText err(child.Stderr());
    ASSERT_TRUE(err.WaitFor("for a serial port to appear\n")) << err.All();
    if (!c.startWithAdapter) {
      PlugAdapter(tree.Path(), "ttyUSB93");
      ASSERT_TRUE(err.WaitFor(kAppeared)) << err.All();
    }
    if (c.unplug) Unplug(tree.Path(), "ttyUSB93");
    EXPECT_EQ(child.Wait(kLimit), c.exitCode);
    const std::string out = PipeText(child.Stdout()).All();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "not one line: " << out;
    EXPECT_EQ(nlohmann::json::parse(out, nullptr, false), c.object) << out;
    // The person reading stderr is told as without --json.
    EXPECT_NE(err.All().find(c.said), std::string::npos) << err.All();
  }
}

TEST(Wait, AStopSignalEndsAWaitWithoutEnd) {
  TempDir tree;
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  ChildProcess child({CheckProgramPath(), "--wait"}, ProgramSetup{});
  PipeText err(child.Stderr());
  ASSERT_TRUE(err.WaitFor("velbo7t-check: waiting for a serial port to appear (Ctrl+C to stop)\n"))
      << err.All();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(kLimit), 130);
  EXPECT_EQ(err.All(),
            "velbo7t-check: waiting for a serial port to appear (Ctrl+C to stop)\n"
            "velbo7t-check: stopped by SIGINT\n");
}

// A stop signal the caller ignored stays ignored, as for any program: `nohup` ignores SIGHUP, a
// shell ignores SIGINT for a job it runs in the background. The wait goes on to its own end; the
// signals not ignored still stop it. So too where the program has no thread to spare for its
// signals (a user's process limit) and handles them itself.
TEST(Wait, ASignalTheCallerIgnoredStaysIgnored) {
  const std::vector<std::string> nohup = {"nohup"};
  const std::vector<std::string> background = {"sh", "-c", "trap '' INT && exec \"$@\"", "sh"};
  const std::string waited = "velbo7t-check: no serial port appeared within 3 seconds\n";
  const struct {
    const char* what;
    std::vector<std::string> before;  // what runs the program
    std::string ignoring;             // what `before` ignores, as a test of its own shows
    int sent;
    int exitCode;
    std::string said;  // after the waiting line
    bool noThread = false;
  } cases[] = {
      {"a hang-up under nohup", nohup, "HUP", SIGHUP, 1, waited},
      {"SIGINT for a background job", background, "INT", SIGINT, 1, waited},
      {"SIGTERM ignored",
       {"sh", "-c", "trap '' TERM && exec \"$@\"", "sh"},
       "TERM",
       SIGTERM,
       1,
       waited},
      {"SIGINT under nohup still stops", nohup, "HUP", SIGINT, 130,
       "velbo7t-check: stopped by SIGINT\n"},
      {"SIGHUP for a background job still stops", background, "INT", SIGHUP, 129,
       "velbo7t-check: stopped by SIGHUP\n"},
      {"a hang-up under nohup, no thread to spare", nohup, "HUP", SIGHUP, 1, waited, true},
      {"SIGTERM under nohup, no thread to spare, still stops", nohup, "HUP", SIGTERM, 143,
       "velbo7t-check: stopped by SIGTERM\n", true},
  };
  uid_t user = 47900;  // users nothing here runs as, one a case: the process limit counts each
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What `before` ignores, seen in a program that tells: the caller's part is as meant.
    std::vector<std::string> show = c.before;
    for (const char* arg : {"grep", "SigIgn", "/proc/self/status"}) show.push_back(arg);
    const ProgramRun shown = RunProgram(show, ProgramSetup{});
    const unsigned long ignored =
        std::stoul(shown.out.substr(shown.out.find(':') + 1), nullptr, 16);
    const int number = c.ignoring == "HUP" ? SIGHUP : c.ignoring == "INT" ? SIGINT : SIGTERM;
    ASSERT_NE(ignored & (1ul << (number - 1)), 0u) << shown.out;

    TempDir tree;
    const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
    const ScopedEnv noLeakCheck("LSAN_OPTIONS", "detect_leaks=0");  // no thread for it at exit
    std::vector<std::string> argv = c.before;
    if (c.noThread) {
      // Root is not held to RLIMIT_NPROC: the program runs as a user whose count of tasks is what
      // runs now plus its main thread (prlimit, then setpriv to that user).
      ++user;
      const int others = TasksOf(user);
      ASSERT_GE(others, 0);
      for (const std::string& arg :
           {std::string("prlimit"), "--nproc=" + std::to_string(others + 1), std::string("setpriv"),
            "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
            std::string("--clear-groups")})
        argv.push_back(arg);
    }
    for (const std::string& arg : {CheckProgramPath(), std::string("--wait"), std::string("3")})
      argv.push_back(arg);
    ChildProcess child(argv, ProgramSetup{});
    PipeText err(child.Stderr());
    const std::string waiting = "velbo7t-check: waiting 3 seconds for a serial port to appear\n";
    ASSERT_TRUE(err.WaitFor(waiting)) << err.All();
    if (c.noThread) {
      EXPECT_EQ(ThreadsOf(child.Pid()), 1) << "the program had a thread to spare";
    }
    child.Signal(c.sent);
    EXPECT_EQ(child.Wait(kLimit), c.exitCode);
    EXPECT_EQ(err.All(), waiting + c.said);
    EXPECT_EQ(PipeText(child.Stdout()).All(), "");
  }
}

// The kernel sends a uevent for one of its ttys when asked through the tty's `uevent` file, as
// `udevadm trigger` does: the event every listener gets, the device left as it is. Its virtual
// consoles (/dev/tty1…63) are on every machine and never in --list.
bool KernelTells(const std::string& tty, const char* action) {
  std::ofstream uevent("/sys/devices/virtual/tty/" + tty + "/uevent");
  uevent << action;
  uevent.flush();
  return uevent.good();
}

// A tty the program lists as a serial port (one on a PNP device) under the name of a virtual
// console, so that the kernel's events for that console tell of it.
void AddListedTty(const std::string& root, const std::string& name) { AddTty(root, name, "pnp"); }

// `--wait SECONDS --json` woken by the kernel's own uevents, in a mount namespace of its own where
// `tree` is /sys and /dev is empty: nothing of this machine's is listed or opened there.
std::vector<std::string> WaitInNamespace(const std::string& tree, const char* seconds) {
  return {"unshare",
          "--mount",
          "--propagation",
          "private",
          "sh",
          "-c",
          "mount --bind \"$1\" /sys && mount -t tmpfs tmpfs /dev && shift && exec \"$@\"",
          "sh",
          tree,
          CheckProgramPath(),
          "--wait",
          seconds,
          "--json"};
}

// What the kernel tells is weighed against the list: an `add` for a port present from the start,
// with no removal before it (a coldplug, `udevadm trigger --action=add`), is no new port; a tty
// that is no serial port is never one that appeared, nor one that went away; a port of the start
// removed and added again is new.
TEST(WaitOnUevents, OnlyASerialPortTheKernelAddsIsNew) {
  ASSERT_EQ(geteuid(), 0u) << "a mount namespace and the kernel's uevent files need root";
  struct Step {
    const char* action;
    const char* tty;
    bool listFirst = false;  // made a serial port in the tree before the event
  };
  const struct {
    const char* what;
    std::vector<std::string> startListed;
    std::vector<Step> steps;
    int exitCode;
    std::string outcome;  // the JSON object's
    std::string said;     // on stderr, after the waiting line
  } cases[] = {
      {"a port of the start told added again, never removed",
       {"tty57"},
       {{"add", "tty57"}},
       1,
       "no_new_port",
       "velbo7t-check: no serial port appeared within 4 seconds\n"},
      {"a port of the start removed and added again",
       {"tty57"},
       {{"remove", "tty57"}, {"add", "tty57"}},
       2,
       "open_failed",
       "velbo7t-check: /dev/tty57 appeared\nvelbo7t-check: checking /dev/tty57\n"},
      {"a virtual console added and removed, then a port plugged in",
       {},
       {{"add", "tty58"}, {"remove", "tty58"}, {"add", "tty59", true}},
       2,
       "open_failed",
       "velbo7t-check: /dev/tty59 appeared\nvelbo7t-check: checking /dev/tty59\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tree;
    for (const std::string& tty : c.startListed) AddListedTty(tree.Path(), tty);
    fs::create_directories(fs::path(tree.Path()) / "class" / "tty");
    const ScopedEnv settle("VELBO7T_TEST_SETTLE_MS", "0");
    ChildProcess child(WaitInNamespace(tree.Path(), "4"), ProgramSetup{});
    PipeText err(child.Stderr());
    const std::string waiting = "velbo7t-check: waiting 4 seconds for a serial port to appear\n";
    // Said once the program listens to the kernel.
    ASSERT_TRUE(err.WaitFor(waiting)) << err.All();
    for (const Step& step : c.steps) {
      if (step.listFirst) AddListedTty(tree.Path(), step.tty);
      ASSERT_TRUE(KernelTells(step.tty, step.action)) << step.action << " " << step.tty;
    }
    EXPECT_EQ(child.Wait(kLimit), c.exitCode);
    const std::string out = PipeText(child.Stdout()).All();
    const nlohmann::json object = nlohmann::json::parse(out, nullptr, false);
    EXPECT_EQ(object.is_object() ? object.value("outcome", "") : "not one object", c.outcome)
        << out;
    EXPECT_EQ(err.All().rfind(waiting + c.said, 0), 0u) << err.All();
    EXPECT_EQ(err.All().find("went away"), std::string::npos) << err.All();
  }
}

}  // namespace
