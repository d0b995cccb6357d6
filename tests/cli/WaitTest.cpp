// --wait on sysfs trees the test changes while the program waits: the port added is found, said
// with what the list knows of it and checked; one added and taken away again is named; the console
// is left alone; no port in time is exit 1; a stop signal stops the wait. The trees' devices do
// not exist, so that the check of a found port fails at its open: what the register behind a real
// adapter answers is the QEMU guest's to show (tests/guest).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ChildProcess.h"
#include "CheckProgram.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "SysfsTree.h"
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
      if (::poll(&fds, 1, deadline.PollMs()) <= 0 || !ReadSome()) return false;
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

}  // namespace
