// The program's hints about well-known grabbers, with stand-ins that have their command names (a
// forked process that renames itself): none of those programs needs to be installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CheckProgram.h"
#include "ChildProcess.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "PtyEnds.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPrefix = "velbo7t-check: hint: ";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Comm(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// A process whose command name is `name` holding `device` open for its exclusive use, until this
// goes. It takes the name once it holds the device.
class NamedHolder {
 public:
  NamedHolder(const std::string& name, const std::string& device)
      : child_([&] {
          prctl(PR_SET_PDEATHSIG, SIGKILL);
          const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
          if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) return 1;
          prctl(PR_SET_NAME, name.c_str());
          for (;;) pause();
        }) {
    holding_ = WaitUntil([&] { return Comm(child_.Pid()) == name; }, 3s);
  }
  bool Holding() const { return holding_; }
  pid_t Pid() const { return child_.Pid(); }

 private:
  ChildProcess child_;
  bool holding_ = false;
};

// A pseudo-terminal no descriptor of this process holds (its master side aside).
class FreePty {
 public:
  FreePty() : ends_(OpenPty(false)) { ::close(ends_.slave); }
  ~FreePty() { ::close(ends_.master); }
  const std::string& Path() const { return ends_.path; }

 private:
  PtyEnds ends_;
};

// A port held by a known grabber: who holds it, then what to do about that program, once.
TEST(GrabberHint, ABusyPortHeldByAKnownGrabberSaysWhatToDo) {
  const TempDir noPorts;
  const ScopedEnv sysfs("VELBO7T_SYSFS", noPorts.Path());
  FreePty line;
  const NamedHolder gpsd("gpsd", line.Path());
  ASSERT_TRUE(gpsd.Holding());
  const ProgramRun run = RunCheckProgram({line.Path()});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find(kPrefix + line.Path() + " is in use by another program: process " +
                         std::to_string(gpsd.Pid()) + " (gpsd) has it open\n" + kPrefix +
                         "gpsd, a GPS daemon"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Count(run.err, "USBAUTO"), 1u) << run.err;

  // Any other holder: named, with no grabber's hint.
  FreePty other;
  const NamedHolder minicom("minicom", other.Path());
  ASSERT_TRUE(minicom.Holding());
  const ProgramRun plain = RunCheckProgram({other.Path()});
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(Count(plain.err, kPrefix), 1u) << plain.err;
}

// A USB serial chip whose interface a program claimed through usbfs has no tty any more: a port
// not found is told so, with the program's hint when its USB device node shows who holds it.
TEST(GrabberHint, APortGoneWithItsChipClaimedByAProgramNamesIt) {
  TempDir dir;
  const fs::path sys = fs::path(dir.Path()) / "sys";
  CopyFixture(std::string(VELBO_SYSFS_FIXTURES) + "/linux-6.5", sys.string());
  const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-1";
  const fs::path iface = usb / "1-1:1.0";
  // What the kernel shows once brltty has claimed the FTDI chip: the interface bound to usbfs,
  // the ttyUSB gone.
  fs::remove_all(iface / "ttyUSB0");
  fs::remove(sys / "class/tty/ttyUSB0");
  fs::remove(iface / "driver");
  fs::create_directories(sys / "bus/usb/drivers/usbfs");
  fs::create_directory_symlink("../../../../../../bus/usb/drivers/usbfs", iface / "driver");
  fs::create_directories(sys / "bus/usb/devices");
  fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0",
                               sys / "bus/usb/devices/1-1:1.0");
  const ScopedEnv sysfs("VELBO7T_SYSFS", sys.string());
  const std::string gone = "/dev/velbo7t-gone-ttyUSB0";
  const std::string said =
      "the USB serial adapter 0403:6001 at 1-1 is no serial port now: a program has claimed it "
      "for itself";

  // Who claimed it cannot be seen: what commonly does.
  const fs::path dev = fs::path(dir.Path()) / "dev";
  fs::create_directories(dev / "bus/usb/001");
  const ScopedEnv devices("VELBO7T_DEV", dev.string());
  const ProgramRun unseen = RunCheckProgram({gone});
  EXPECT_EQ(unseen.exitCode, 2);
  EXPECT_NE(unseen.err.find(kPrefix + said + "; brltty does this"), std::string::npos)
      << unseen.err;
  EXPECT_NE(unseen.err.find(kPrefix + "the ports present: /dev/ttyACM0, /dev/ttyS0 "),
            std::string::npos)
      << unseen.err;

  // Its USB device node (bus 1, device 2) held by brltty.
  FreePty node;
  fs::create_symlink(node.Path(), dev / "bus/usb/001/002");
  const NamedHolder brltty("brltty", node.Path());
  ASSERT_TRUE(brltty.Holding());
  const ProgramRun seen = RunCheckProgram({gone});
  EXPECT_EQ(seen.exitCode, 2);
  EXPECT_NE(seen.err.find(kPrefix + said + " (brltty); brltty, a braille-display service"),
            std::string::npos)
      << seen.err;
  EXPECT_EQ(Count(seen.err, "apt remove brltty"), 1u) << seen.err;
}

}  // namespace
