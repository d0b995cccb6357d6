// Taking a port that may be someone else's: another program's exclusive flag, UUCP lock files,
// and the finder of the processes that hold a device. We run as root here, which passes the
// exclusive flag at the open: the port code must turn itself away.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Deadline.h"
#include "DeviceHolder.h"
#include "EnvVar.h"
#include "LineWatch.h"
#include "PtyEnds.h"
#include "PtyLine.h"
#include "TempDir.h"
#include "platform/PortHolders.h"
#include "platform/ReleasePorts.h"
#include "serial/MiniCom.h"

namespace {

using namespace std::chrono_literals;

// The system error of opening `path` in `com`; 0 when it opened.
std::uint32_t OpenError(CMiniCom& com, const std::string& path) {
  try {
    com.OpenName(path);
    return 0;
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kOpen);
    return e.SysError;
  }
}

void WriteText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(ExclusiveFlag, SetByAnotherProcessMakesThePortBusyAndNothingOnItChanges) {
  RecordProperty("euid", static_cast<int>(geteuid()));
  PtyLine line;
  const termios before = line.Settings();
  {
    DeviceHolder other(line.Path(), true);
    ASSERT_TRUE(other.Holding());
    ASSERT_EQ(LineWatch(line.Path()).Exclusive(), 1);
    {
      CMiniCom com;
      EXPECT_EQ(OpenError(com, line.Path()), static_cast<std::uint32_t>(EBUSY));
      EXPECT_FALSE(com.IsOpen());
    }
    EXPECT_TRUE(SameSettings(before, line.Settings())) << "the line was set up";
    EXPECT_EQ(LineWatch(line.Path()).Exclusive(), 1) << "the other program's flag was cleared";
  }
  // The flag outlives its setter while the terminal stays open: still busy, until it is cleared.
  EXPECT_EQ(LineWatch(line.Path()).Exclusive(), 1);
  {
    CMiniCom com;
    EXPECT_EQ(OpenError(com, line.Path()), static_cast<std::uint32_t>(EBUSY));
  }
  const int fd = ::open(line.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ioctl(fd, TIOCNXCL), 0);
  ::close(fd);
  CMiniCom com;
  EXPECT_EQ(OpenError(com, line.Path()), 0u);
}

class LockFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv lockDir_{"VELBO7T_LOCKDIR", dir_.Path()};
  PtyLine line_;
  std::string lock_ = dir_.File(LockNameOf(line_.Path()));
};

// What is found in the lock file's place, and whether the port then opens.
TEST_F(LockFileTest, ALivingOwnerMakesThePortBusyAStaleLockIsReplaced) {
  LivingProcess owner;
  const struct {
    const char* what;
    std::optional<std::string> content;  // nothing: no lock file
    bool busy;
  } cases[] = {
      {"no lock file", std::nullopt, false},
      {"an owner that has ended", LockText(EndedPid()), false},
      {"no PID in it", std::string("garbage\n"), false},
      {"an empty file", std::string(), false},
      {"a living owner", LockText(owner.Pid()), true},
      {"a living owner, unpadded", std::to_string(owner.Pid()) + "\n", true},
  };
  const termios before = line_.Settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content) WriteText(lock_, *c.content);
    {
      CMiniCom com;
      const std::uint32_t error = OpenError(com, line_.Path());
      if (c.busy) {
        EXPECT_EQ(error, static_cast<std::uint32_t>(EBUSY));
        EXPECT_EQ(ReadWholeFile(lock_), *c.content) << "another's lock was touched";
        EXPECT_TRUE(SameSettings(before, line_.Settings()));
      } else {
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(ReadWholeFile(lock_), LockText(getpid())) << "the port is held without its lock";
      }
      // Nothing but the lock itself: no candidate file left behind.
      EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{LockNameOf(line_.Path())});
    }
    if (!c.busy) {
      EXPECT_FALSE(FileExists(lock_)) << "the lock outlived the close";
    }
    ::unlink(lock_.c_str());
  }
}

// The name is the device's own, whichever link the port was opened by: two tools given different
// names for one device meet at one lock.
TEST_F(LockFileTest, IsNamedAfterTheDeviceBehindALink) {
  const std::string link = dir_.File("register");
  ASSERT_EQ(::symlink(line_.Path().c_str(), link.c_str()), 0);
  CMiniCom com;
  ASSERT_EQ(OpenError(com, link), 0u);
  EXPECT_EQ(ReadWholeFile(lock_), LockText(getpid()));

  const struct {
    const char* device;
    const char* lock;
  } names[] = {{"/dev/ttyUSB0-velbo-none", "LCK..ttyUSB0-velbo-none"},
               {"/dev/serial/by-id/velbo-none", "LCK..serial_by-id_velbo-none"}};
  for (const auto& n : names)
    EXPECT_EQ(win32posix::LockFilePath(n.device), dir_.File(n.lock)) << n.device;
}

// Where no lock file can be made the check goes on without one: a missing directory, and one that
// only root may write into, for an ordinary user.
TEST(LockFile, WithoutAWritableDirectoryThePortOpensWithoutOne) {
  TempDir dir;
  {
    const ScopedEnv lockDir("VELBO7T_LOCKDIR", dir.File("missing"));
    PtyLine line;
    CMiniCom com;
    EXPECT_EQ(OpenError(com, line.Path()), 0u);
    EXPECT_FALSE(FileExists(dir.File("missing")));
  }
  if (geteuid() != 0) FAIL() << "needs root to become another user";
  const ScopedEnv lockDir("VELBO7T_LOCKDIR", dir.Path());
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  PtyLine line;
  ASSERT_EQ(chmod(line.Path().c_str(), 0666), 0);
  const int status = InChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
    CMiniCom com;
    try {
      com.OpenName(line.Path());
    } catch (const EMiniCom&) {
      return 1;
    }
    return Entries(dir.Path()).empty() ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1 refused, 2 a file was made, 3 no user change";
}

// Without the test's directory: the system's own, as the other serial tools use.
TEST(LockFile, IsInVarLockByDefault) {
  ASSERT_EQ(std::getenv("VELBO7T_LOCKDIR"), nullptr);
  PtyLine line;
  const std::string lock = "/var/lock/" + LockNameOf(line.Path());
  {
    CMiniCom com;
    ASSERT_EQ(OpenError(com, line.Path()), 0u);
    EXPECT_EQ(ReadWholeFile(lock), LockText(getpid()));
  }
  EXPECT_FALSE(FileExists(lock));
}

// CloseHandle on its own lets go of all the open claimed (the exclusive flag, the flock, the lock
// file), whoever puts the settings back: as on Windows, it leaves them to the port's owner.
TEST_F(LockFileTest, GoesWithCloseHandleWhichLeavesTheSettingsToTheOwner) {
  const HANDLE h = CreateFileA(line_.Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FileExists(lock_));
  ASSERT_EQ(LineWatch(line_.Path()).Exclusive(), 1);
  const termios held = line_.Settings();
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(LineWatch(line_.Path()).Exclusive(), 0);
  EXPECT_TRUE(LockFree(line_.Path()));
  EXPECT_FALSE(FileExists(lock_));
  EXPECT_TRUE(SameSettings(held, line_.Settings()));
}

// A stop signal ends the process holding ports: their lock files go with the release.
TEST_F(LockFileTest, GoesWithTheReleaseOfAllPorts) {
  const int status = InChild([&] {
    CMiniCom com;
    com.OpenName(line_.Path());
    if (!FileExists(lock_)) return 1;
    win32posix::ReleaseAllPorts();
    return FileExists(lock_) ? 2 : 0;
  });
  EXPECT_EQ(status, 0) << "1 no lock while open, 2 the lock stayed";
}

// The finder matches the device's number, so any name for the device finds the same process;
// this process is left out, and a pseudo-terminal another process holds still opens.
TEST(PortHolders, FindAProcessHoldingTheDeviceUnderAnyOfItsNames) {
  PtyEnds pty = OpenPty(false);
  ::close(pty.slave);
  TempDir dir;
  const std::string link = dir.File("link");
  const std::string node = dir.File("node");
  ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
  struct stat info {};
  ASSERT_EQ(stat(pty.path.c_str(), &info), 0);
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, info.st_rdev), 0);

  EXPECT_TRUE(win32posix::OpenHolders(pty.path).empty()) << "nobody holds it yet";
  DeviceHolder holder(pty.path, false);
  ASSERT_TRUE(holder.Holding());
  const std::string name = OwnCommandName();
  for (const std::string& path : {pty.path, link, node}) {
    const auto holders = win32posix::OpenHolders(path);
    ASSERT_EQ(holders.size(), 1u) << path;
    EXPECT_EQ(holders[0].pid, holder.Pid()) << path;
    EXPECT_EQ(holders[0].name, name) << path;
  }
  EXPECT_TRUE(win32posix::OpenHolders(dir.File("none")).empty());
  EXPECT_TRUE(win32posix::OpenHolders(dir.Path()).empty()) << "a directory is no device";

  // A pseudo-terminal's far end holds it by design: opening it is no intrusion.
  CMiniCom com;
  EXPECT_EQ(OpenError(com, pty.path), 0u);
  EXPECT_EQ(win32posix::OpenHolders(pty.path).size(), 1u) << "this process was counted";
  ::close(pty.master);
}

// A lock file's living owner comes first, and a process found both ways is named once.
TEST(PortHolders, NameTheLockOwnerFirstAndEachProcessOnce) {
  TempDir dir;
  const ScopedEnv lockDir("VELBO7T_LOCKDIR", dir.Path());
  PtyEnds pty = OpenPty(false);
  ::close(pty.slave);
  DeviceHolder holder(pty.path, false);
  ASSERT_TRUE(holder.Holding());
  LivingProcess owner;
  const std::string lock = dir.File(LockNameOf(pty.path));

  WriteText(lock, LockText(owner.Pid()));
  auto holders = win32posix::PortHolders(pty.path);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0].pid, owner.Pid());
  EXPECT_EQ(holders[0].name, "sleep");
  EXPECT_EQ(holders[1].pid, holder.Pid());

  WriteText(lock, LockText(holder.Pid()));
  holders = win32posix::PortHolders(pty.path);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, holder.Pid());

  WriteText(lock, LockText(EndedPid()));
  EXPECT_FALSE(win32posix::LockOwner(pty.path)) << "a stale lock named its dead owner";
  ::close(pty.master);
}

}  // namespace
