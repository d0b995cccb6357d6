// Taking a port that may be someone else's: another program's exclusive flag, UUCP lock files,
// and the finder of the processes that hold a device. We run as root here, which passes the
// exclusive flag at the open: the port code must turn itself away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Deadline.h"
#include "DeviceHolder.h"
#include "DirectoryWatch.h"
#include "EnvVar.h"
#include "LineWatch.h"
#include "PtyEnds.h"
#include "PtyLine.h"
#include "LockFile.h"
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

// The forms other tools write a PID in: right-aligned (LockText), zero-padded, with their program's
// and user's names after it on the line, and the old binary one (a native 4-byte integer).
std::string ZeroPadded(long pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%010ld\n", pid);
  return text;
}
std::string WithNames(long pid) { return LockText(pid).substr(0, 10) + " minicom root\n"; }
std::string Binary(long pid) {
  const std::int32_t value = static_cast<std::int32_t>(pid);
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// What is found in the lock file's place, and whether the port then opens. A lock is stale only
// when the process it names has ended; one naming a living process or none at all is another's,
// and a refused open writes and removes nothing in the lock directory.
TEST_F(LockFileTest, ALivingOwnerOrNoPidMakesThePortBusyOnlyADeadOwnersLockIsReplaced) {
  LivingProcess owner;
  const long ended = EndedPid();
  const struct {
    const char* what;
    std::optional<std::string> content;  // nothing: no lock file
    bool busy;
  } cases[] = {
      {"no lock file", std::nullopt, false},
      {"an owner that has ended", LockText(ended), false},
      {"an ended owner, zero-padded", ZeroPadded(ended), false},
      {"an ended owner, with names after it", WithNames(ended), false},
      {"an ended owner, binary", Binary(ended), false},
      {"this process's own, left behind", LockText(getpid()), false},
      {"this process's own, binary", Binary(getpid()), false},
      {"a living owner", LockText(owner.Pid()), true},
      {"a living owner, unpadded", std::to_string(owner.Pid()) + "\n", true},
      {"a living owner, zero-padded", ZeroPadded(owner.Pid()), true},
      {"a living owner, with names after it", WithNames(owner.Pid()), true},
      {"a living owner, binary", Binary(owner.Pid()), true},
      {"no PID in it", std::string("garbage\n"), true},
      {"an empty file", std::string(), true},
      {"digits run into letters", std::to_string(owner.Pid()) + "x\n", true},
      {"a PID beyond the kernel's range", std::string("99999999999\n"), true},
      {"PID 0", std::string("0000000000\n"), true},
  };
  const termios before = line_.Settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content) WriteText(lock_, *c.content);
    {
      DirectoryWatch watch(dir_.Path());
      ASSERT_TRUE(watch.Valid());
      CMiniCom com;
      const std::uint32_t error = OpenError(com, line_.Path());
      if (c.busy) {
        EXPECT_EQ(error, static_cast<std::uint32_t>(EBUSY));
        EXPECT_EQ(ReadWholeFile(lock_), *c.content) << "another's lock was touched";
        EXPECT_TRUE(SameSettings(before, line_.Settings()));
        EXPECT_EQ(watch.Changes(), std::vector<std::string>{}) << "written before it was refused";
      } else {
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(ReadWholeFile(lock_), LockText(getpid())) << "the port is held without its lock";
      }
      // Nothing but the lock itself: no candidate file left behind.
      EXPECT_EQ(DirectoryEntries(dir_.Path()), std::vector<std::string>{LockNameOf(line_.Path())});
    }
    if (!c.busy) {
      EXPECT_FALSE(FileExists(lock_)) << "the lock outlived the close";
    }
    ::unlink(lock_.c_str());
  }
}

// Whatever stands in the lock's place that is no file to read names no process: it stays as it
// is, a link is not followed, and the port is busy.
TEST_F(LockFileTest, SomethingThatIsNoLockFileIsLeftWhereItIsAndThePortIsBusy) {
  const std::string stale = dir_.File("stale");
  const struct {
    const char* what;
    std::function<int()> make;
    mode_t type;
  } cases[] = {
      {"a directory", [&] { return ::mkdir(lock_.c_str(), 0755); }, S_IFDIR},
      {"a FIFO", [&] { return ::mkfifo(lock_.c_str(), 0644); }, S_IFIFO},
      {"a link to a stale lock", [&] { return ::symlink(stale.c_str(), lock_.c_str()); }, S_IFLNK},
  };
  WriteText(stale, LockText(EndedPid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.make(), 0);
    DirectoryWatch watch(dir_.Path());
    ASSERT_TRUE(watch.Valid());
    {
      CMiniCom com;
      EXPECT_EQ(OpenError(com, line_.Path()), static_cast<std::uint32_t>(EBUSY));
    }
    EXPECT_EQ(watch.Changes(), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::lstat(lock_.c_str(), &info), 0) << "removed";
    EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    if (c.type == S_IFDIR) {
      ::rmdir(lock_.c_str());
    } else {
      ::unlink(lock_.c_str());
    }
  }
}

// A terminal another process holds open is busy, and its stale lock is not touched on the way:
// nothing is removed or written before the port is known to be free. Pseudo-terminals are exempt
// from that rule, but /dev/tty is no pseudo-terminal's number: in a session whose controlling
// terminal is the test's pty, it is that pty under a device number the walk through /proc looks
// for.
TEST_F(LockFileTest, AStaleLockOfAPortAnotherProcessHoldsStays) {
  const std::string lock = win32posix::LockFilePath("/dev/tty");
  const std::string stale = LockText(EndedPid());
  WriteText(lock, stale);
  const int status = InChild([&] {
    if (setsid() < 0) return 10;
    const int slave = ::open(line_.Path().c_str(), O_RDWR | O_CLOEXEC);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return 11;
    int ready[2];
    if (pipe(ready) != 0) return 12;
    const pid_t holder = fork();
    if (holder == 0) {
      const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
      const char byte = tty >= 0 ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char byte = 0;
    if (holder < 0 || ::read(ready[0], &byte, 1) != 1 || byte != 'y') return 13;
    CMiniCom com;
    const std::uint32_t error = OpenError(com, "/dev/tty");
    ::kill(holder, SIGKILL);
    if (error != EBUSY) return 1;
    return ReadWholeFile(lock) == stale ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1 not refused, 2 the lock was touched, 10+ no session on the pty";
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

// The lowest descriptor number free in this process: a descriptor limit of it leaves none.
rlim_t LowestFreeDescriptor() {
  const int fd = ::dup(0);
  ::close(fd);
  return static_cast<rlim_t>(fd);
}

// A process out of descriptors cannot read the lock file: that is its own error, the system's
// EMFILE, whatever stands there; it names no holder, and nothing in the directory changes.
TEST_F(LockFileTest, OutOfDescriptorsIsThisProcesssOwnErrorNeverAHolder) {
  LivingProcess owner;
  const struct {
    const char* what;
    std::optional<std::string> content;
  } cases[] = {
      {"no lock file", std::nullopt},
      {"a stale lock", LockText(EndedPid())},
      {"a living owner's lock", LockText(owner.Pid())},
      {"a lock naming no process", std::string("garbage\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content) WriteText(lock_, *c.content);
    const int status = InChild([&] {
      rlimit limit{};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
      const rlim_t free = LowestFreeDescriptor();
      limit.rlim_cur = free;  // none left
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
      const win32posix::LockFound found = win32posix::ReadLockFile(lock_);
      if (found.kind != win32posix::LockFound::Unread || found.error != EMFILE) return 1;
      if (win32posix::LockHolder(line_.Path())) return 2;
      if (!win32posix::FindPortHolding(line_.Path()).lockFile.empty()) return 2;
      limit.rlim_cur = free + 1;  // the port's own descriptor alone
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
      CMiniCom com;
      const std::uint32_t error = OpenError(com, line_.Path());
      return error == EMFILE ? 0 : error == EBUSY ? 3 : error == 0 ? 4 : 5;
    });
    EXPECT_EQ(status, 0) << "1 read as something else, 2 a holder named, 3 busy, 4 opened, "
                            "5 another error, 9 no limit set";
    if (c.content) {
      EXPECT_EQ(ReadWholeFile(lock_), *c.content) << "the lock was touched";
      EXPECT_EQ(DirectoryEntries(dir_.Path()), std::vector<std::string>{LockNameOf(line_.Path())});
    } else {
      EXPECT_EQ(DirectoryEntries(dir_.Path()), std::vector<std::string>{});
    }
    ::unlink(lock_.c_str());
  }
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
    return DirectoryEntries(dir.Path()).empty() ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1 refused, 2 a file was made, 3 no user change";
}

// A lock directory every user may write, with the sticky bit, as Debian's /var/lock is: what one
// user leaves there cannot make another's open go on without a lock, nor remove another's lock.
class SharedLockDirectory : public LockFileTest {
 protected:
  static constexpr uid_t kNobody = 65534;

  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "needs root to become another user";
    ASSERT_EQ(chmod(dir_.Path().c_str(), 01777), 0);
    ASSERT_EQ(chmod(line_.Path().c_str(), 0666), 0);
  }
  // `body` run as the unprivileged user; its exit status, 99 when the user could not be taken.
  static int AsNobody(const std::function<int()>& body) {
    return InChild([&] { return setgid(kNobody) != 0 || setuid(kNobody) != 0 ? 99 : body(); });
  }
};

// Root's lock file that the user may not read names no process that user can see: busy, and left.
TEST_F(SharedLockDirectory, ALockTheUserCannotReadIsAnothersAndStays) {
  const std::string content = LockText(EndedPid());
  WriteText(lock_, content);
  ASSERT_EQ(chmod(lock_.c_str(), 0600), 0);
  const int status = AsNobody([&] {
    CMiniCom com;
    const std::uint32_t error = OpenError(com, line_.Path());
    return error == EBUSY ? 0 : error == 0 ? 1 : 2;
  });
  EXPECT_EQ(status, 0) << "1 opened past it, 2 another error, 99 no user change";
  EXPECT_EQ(ReadWholeFile(lock_), content) << "removed or changed";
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
  EXPECT_FALSE(win32posix::LockHolder(pty.path)) << "a stale lock named its dead owner";
  ::close(pty.master);
}

}  // namespace
