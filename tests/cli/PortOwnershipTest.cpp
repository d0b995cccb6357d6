// velbo7t-check and a port that is someone else's: another program's exclusive flag, a living
// lock file, the tool's own lock while it checks, and --list naming who holds a port without
// opening it. We run as root, which the exclusive flag does not stop at the open.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CheckProgram.h"
#include "Deadline.h"
#include "DeviceHolder.h"
#include "EnvVar.h"
#include "JsonLine.h"
#include "LineWatch.h"
#include "PtyEnds.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kOpenFailedUtf8 = "Ошибка при открытии последовательного порта !";

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// A port another program took for exclusive use: the check says it cannot open it and why, and
// the line sees nothing of it: no byte, no setting, the other's flag in place.
TEST(BusyPort, ExclusiveFlagOfAnotherProgramIsBusyAndNothingReachesTheLine) {
  PtyLine line;  // the register's end of the cable, and a descriptor on the port
  const termios before = line.Settings();
  DeviceHolder other(line.Path(), true);
  ASSERT_TRUE(other.Holding());

  const ProgramRun asJson = RunCheckProgram({"--json", line.Path()});
  EXPECT_EQ(asJson.exitCode, 2);
  const auto object = OnlyJsonObject(asJson);
  EXPECT_EQ(object["outcome"], "open_failed");
  EXPECT_EQ(object["system_error"], EBUSY);

  const ProgramRun text = RunCheckProgram({line.Path()});
  EXPECT_EQ(text.exitCode, 2);
  const std::vector<std::string> lines = Lines(text.err);
  ASSERT_GE(lines.size(), 4u) << text.err;
  EXPECT_EQ(lines[0], kOpenFailedUtf8);
  EXPECT_EQ(lines[2], "velbo7t-check: " + line.Path() + ": Device or resource busy");
  const std::string hints = text.err.substr(text.err.find("hint:"));
  EXPECT_NE(hints.find(line.Path() + " is in use by another program: process " +
                       std::to_string(other.Pid()) + " (" + OwnCommandName() + ") has it open"),
            std::string::npos)
      << text.err;

  EXPECT_TRUE(line.Receive(300ms).empty()) << "a frame reached the line";
  EXPECT_TRUE(SameSettings(before, line.Settings()));
  EXPECT_EQ(LineWatch(line.Path()).Exclusive(), 1);
}

class LockFiles : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv lockDir_{"VELBO7T_LOCKDIR", dir_.Path()};
};

// Another tool's living lock: busy, named with the file that says so; a stale one is replaced and
// the check goes on to the register.
TEST_F(LockFiles, ALivingOwnerIsNamedAStaleLockIsNoObstacle) {
  sim::VirtualRegister reg(PlainRegister());
  const std::string lock = dir_.File(LockNameOf(reg.SlavePath()));
  LivingProcess owner;
  WriteText(lock, LockText(owner.Pid()));
  const ProgramRun busy = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(busy.exitCode, 2);
  EXPECT_EQ(Lines(busy.err).front(), kOpenFailedUtf8);
  EXPECT_NE(busy.err.find("hint: " + reg.SlavePath() + " is in use by another program: process " +
                          std::to_string(owner.Pid()) + " (sleep) holds its lock file " + lock),
            std::string::npos)
      << busy.err;
  EXPECT_TRUE(reg.Requests().empty()) << "a frame was sent past the lock";
  EXPECT_EQ(ReadWholeFile(lock), LockText(owner.Pid()));

  WriteText(lock, LockText(EndedPid()));
  const ProgramRun stale = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(stale.exitCode, 0) << stale.err;
  EXPECT_FALSE(FileExists(lock)) << "the tool left its lock";
}

// The tool's own lock is there while it checks, and gone when the check ends, normally or on a
// stop signal.
TEST_F(LockFiles, TheToolsOwnLockLastsAsLongAsTheCheck) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped by SIGTERM" : "to its end");
    // A register at another speed: the check waits out its time-outs, the port held all along.
    sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
    const std::string lock = dir_.File(LockNameOf(reg.SlavePath()));
    bool locked = false;
    ProgramSetup setup;
    setup.whileRunning = [&](pid_t pid) {
      if (!WaitUntil([&] { return !reg.Requests().empty(); }, 3s)) return;
      locked = ReadWholeFile(lock) == LockText(pid);
      if (stopped) ::kill(pid, SIGTERM);
    };
    const ProgramRun run = RunCheckProgram({reg.SlavePath()}, setup);
    EXPECT_TRUE(locked) << "no lock of the tool's own while it checked";
    EXPECT_EQ(run.exitCode, stopped ? 143 : 1) << run.err;
    EXPECT_FALSE(FileExists(lock));
  }
}

// --list on a fixture tree whose device nodes are links in a directory of the test's to real
// pseudo-terminals: one held open by another process, one named by a living lock file, one free.
TEST_F(LockFiles, ListNamesWhoHoldsAPortWithoutOpeningIt) {
  PtyEnds held = OpenPty(false), locked = OpenPty(false), free = OpenPty(false);
  for (const PtyEnds* pty : {&held, &locked, &free}) ::close(pty->slave);
  TempDir devices;
  const std::pair<const char*, const PtyEnds*> nodes[] = {
      {"ttyUSB0", &held}, {"ttyACM0", &locked}, {"ttyS0", &free}};
  for (const auto& [name, pty] : nodes)
    ASSERT_EQ(::symlink(pty->path.c_str(), devices.File(name).c_str()), 0);
  DeviceHolder holder(held.path, false);
  ASSERT_TRUE(holder.Holding());
  LivingProcess owner;
  WriteText(dir_.File(LockNameOf(locked.path)), LockText(owner.Pid()));
  const termios before = LineWatch(held.path).Settings();  // not held: this process is no holder

  const ScopedEnv sysfs("VELBO7T_SYSFS", std::string(VELBO_SYSFS_FIXTURES) + "/linux-6.5");
  const ScopedEnv dev("VELBO7T_DEV", devices.Path());
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const json busyOf[] = {json{{"pid", owner.Pid()}, {"name", "sleep"}}, json(),
                         json{{"pid", holder.Pid()}, {"name", OwnCommandName()}}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json object = json::parse(lines[i]);
    if (busyOf[i].is_null()) {
      EXPECT_FALSE(object.contains("busy")) << lines[i];
    } else {
      EXPECT_EQ(object["busy"], busyOf[i]) << lines[i];
    }
  }
  EXPECT_NE(lines[2].find(R"("serial":"A50285BI","location":"1-1","busy":{"pid":)"),
            std::string::npos)
      << lines[2];

  const ProgramRun textRun = RunCheckProgram({"--list"});
  const std::vector<std::string> text = Lines(textRun.out);
  ASSERT_EQ(text.size(), 3u) << textRun.out;
  const std::string heldEnd = "  busy " + std::to_string(holder.Pid()) + " " + OwnCommandName();
  EXPECT_EQ(text[2].substr(text[2].size() - heldEnd.size()), heldEnd) << text[2];
  EXPECT_EQ(text[1].find("busy"), std::string::npos) << text[1];
  EXPECT_NE(text[0].find("  busy " + std::to_string(owner.Pid()) + " sleep"), std::string::npos);
  // Found without opening: the held line was not touched, and the free one has no lock file.
  EXPECT_TRUE(SameSettings(before, LineWatch(held.path).Settings()));
  EXPECT_FALSE(FileExists(dir_.File(LockNameOf(free.path))));

  for (const PtyEnds* pty : {&held, &locked, &free}) ::close(pty->master);
}

}  // namespace
