// velbo7t-check and a port that is someone else's: another program's exclusive flag, a living
// lock file, the tool's own lock while it checks, and --list naming who holds a port without
// opening it. We run as root, which the exclusive flag does not stop at the open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CheckProgram.h"
#include "Deadline.h"
#include "DeviceHolder.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "JsonLine.h"
#include "LineWatch.h"
#include "PtyEnds.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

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
  EXPECT_EQ(lines[0], kOpenFailedHeadline);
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
  EXPECT_EQ(Lines(busy.err).front(), kOpenFailedHeadline);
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

// Another tool's lock in its own form, and one that names no process: busy either way, the lock
// left as it was, and the hint and the JSON name the owner or say what the lock is.
TEST_F(LockFiles, AnotherToolsFormIsReadAndALockNamingNoProcessIsLeftToAPerson) {
  sim::VirtualRegister reg(PlainRegister());
  const std::string lock = dir_.File(LockNameOf(reg.SlavePath()));
  LivingProcess owner;
  const std::string named = reg.SlavePath() + " is in use by another program: process " +
                            std::to_string(owner.Pid()) + " (sleep) holds its lock file " + lock;
  const std::string noProcess = reg.SlavePath() + " is taken by a lock file " + lock +
                                " that names no process; remove it if no program uses the port";
  const struct {
    const char* what;
    std::string content;
    std::string hint;
    nlohmann::json busy;
  } cases[] = {
      {"a PID with the program's and the user's names",
       LockText(owner.Pid()).substr(0, 10) + " minicom root\n",
       named,
       {{"pid", owner.Pid()}, {"name", "sleep"}}},
      // This process has the line open (the register's end): it is named beside the lock.
      {"no PID at all",
       "minicom\n",
       noProcess,
       {{"pid", ::getpid()}, {"name", "cli_tests"}, {"lock_file", lock}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(lock, c.content);
    const ProgramRun run = RunCheckProgram({reg.SlavePath()});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.FirstErrLine(), kOpenFailedHeadline);
    EXPECT_NE(run.err.find("hint: " + c.hint), std::string::npos) << run.err;
    const nlohmann::json object =
        nlohmann::json::parse(RunCheckProgram({"--json", reg.SlavePath()}).out, nullptr, false);
    ASSERT_TRUE(object.is_object());
    EXPECT_EQ(object.value("busy", nlohmann::json()), c.busy) << object;
    EXPECT_TRUE(reg.Requests().empty()) << "a frame was sent past the lock";
    EXPECT_EQ(ReadWholeFile(lock), c.content);
  }
}

// In a lock directory every user may write (sticky, as /var/lock is), a user's check meets root's
// stale lock, which it may not remove: the check goes on without a lock of its own, and its trace
// says so.
TEST_F(LockFiles, AnOpenWithoutItsLockIsToldInTheTrace) {
  ASSERT_EQ(::geteuid(), 0u) << "needs root to become another user";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 01777), 0);
  sim::VirtualRegister reg(PlainRegister());
  ASSERT_EQ(::chown(reg.SlavePath().c_str(), kNobody, kNobody), 0);
  const std::string lock = dir_.File(LockNameOf(reg.SlavePath()));
  const std::string stale = LockText(EndedPid());
  WriteText(lock, stale);
  ProgramSetup setup;
  setup.user = kNobody;
  const ProgramRun run = RunCheckProgram({"--trace", reg.SlavePath()}, setup);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("the port is used without its lock file " + lock +
                         ", which could not be taken: Operation not permitted"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadWholeFile(lock), stale);
}

// Files an unprivileged user planted in a shared lock directory under every name the next
// processes could give their lock's first draft: root's check holds its lock all the same, and
// leaves what was planted alone.
TEST_F(LockFiles, NamesPlantedAheadDoNotKeepRootFromItsLock) {
  ASSERT_EQ(::geteuid(), 0u) << "needs root to become another user";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 01777), 0);
  std::ifstream last("/proc/sys/kernel/ns_last_pid");
  long lastPid = 0;
  ASSERT_TRUE(last >> lastPid);
  constexpr long kAhead = 10000;
  const int planted = InChild([&] {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
    for (long pid = lastPid + 1; pid <= lastPid + kAhead; ++pid) {
      const std::string name = dir_.File("LTMP." + std::to_string(pid) + ".0");
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return 1;
      ::close(fd);
    }
    return 0;
  });
  ASSERT_EQ(planted, 0);

  // A register at another speed: the check waits out its time-outs, the port held all along.
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const std::string lock = dir_.File(LockNameOf(reg.SlavePath()));
  bool aimedAt = false;
  bool locked = false;
  ProgramSetup setup;
  setup.whileRunning = [&](pid_t pid) {
    aimedAt = FileExists(dir_.File("LTMP." + std::to_string(pid) + ".0"));
    if (!WaitUntil([&] { return !reg.Requests().empty(); }, 3s)) return;
    locked = ReadWholeFile(lock) == LockText(pid);
  };
  const ProgramRun run = RunCheckProgram({reg.SlavePath()}, setup);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(aimedAt) << "the check's PID was not among those planted";
  EXPECT_TRUE(locked) << "the check went on without its lock";
  EXPECT_FALSE(FileExists(lock));
  EXPECT_EQ(DirectoryEntries(dir_.Path()).size(), static_cast<std::size_t>(kAhead))
      << "planted or left";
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

  // A lock that names no process marks its port too, with the file to look at.
  const std::string unnamed = dir_.File(LockNameOf(locked.path));
  WriteText(unnamed, "garbage\n");
  const std::vector<std::string> jsonLines = Lines(RunCheckProgram({"--list", "--json"}).out);
  ASSERT_EQ(jsonLines.size(), 3u);
  EXPECT_EQ(json::parse(jsonLines[0])["busy"], (json{{"lock_file", unnamed}})) << jsonLines[0];
  const std::vector<std::string> textLines = Lines(RunCheckProgram({"--list"}).out);
  ASSERT_EQ(textLines.size(), 3u);
  EXPECT_NE(textLines[0].find("  busy: lock file " + unnamed + " names no process"),
            std::string::npos)
      << textLines[0];
  EXPECT_EQ(ReadWholeFile(unnamed), "garbage\n");

  for (const PtyEnds* pty : {&held, &locked, &free}) ::close(pty->master);
}

}  // namespace
