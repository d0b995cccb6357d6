// What a port leaves behind on the line, and what a line that goes away mid-reply still delivers:
// settings put back at the close, every port released at once for a process ending on a signal,
// and the bytes that came before a hang-up kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineCase.h"
#include "LineWatch.h"
#include "PtyLine.h"
#include "device/Velbo.h"
#include "platform/ReleasePorts.h"
#include "platform/SettingsAtOpen.h"
#include "serial/KeptLine.h"
#include "serial/MiniCom.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The terminal's exclusive-use flag, as the kernel keeps it.
int ExclusiveFlag(const PtyLine& line) { return LineWatch(line.Path()).Exclusive(); }

// The line as a check leaves it in the middle: raw at 57600 baud.
void SetUpAsTheCheckDoes(CMiniCom& com) {
  CVelbo device;
  device.SetPort(&com);
  device.SetupPort(57600);
}

// Settings another program left on the line before the check, as rows: whatever they are, the
// close gives them back exactly.
struct FoundLine {
  const char* name;
  void (*change)(termios&);
};

const FoundLine kFoundLines[] = {
    {"as_a_fresh_device", [](termios&) {}},
    {"4800_two_stop_bits_xon_xoff",
     [](termios& t) {
       cfsetispeed(&t, B4800);
       cfsetospeed(&t, B4800);
       t.c_cflag |= CSTOPB;
       t.c_iflag |= IXON | IXOFF;
     }},
    {"raw_115200_own_read_shape",
     [](termios& t) {
       cfmakeraw(&t);
       cfsetispeed(&t, B115200);
       cfsetospeed(&t, B115200);
       t.c_cc[VMIN] = 4;
       t.c_cc[VTIME] = 2;
     }},
    {"hardware_flow_own_control_characters",
     [](termios& t) {
       t.c_cflag |= CRTSCTS;
       t.c_cflag &= ~(CLOCAL | HUPCL);
       t.c_lflag &= ~ECHO;
       t.c_cc[VINTR] = 1;
       t.c_cc[VEOF] = 2;
     }},
};

void PrintTo(const FoundLine& line, std::ostream* os) { *os << line.name; }

class PortClose : public ::testing::TestWithParam<FoundLine> {};

TEST_P(PortClose, GivesTheLineBackItsSettingsAndExclusiveUse) {
  PtyLine line;
  termios foreign = line.Settings();
  GetParam().change(foreign);
  line.Apply(foreign);
  const termios before = line.Settings();
  {
    CMiniCom com;
    com.OpenName(line.Path());
    SetUpAsTheCheckDoes(com);
    const termios during = line.Settings();
    ASSERT_FALSE(SameSettings(before, during)) << "the set-up changed nothing";
    EXPECT_EQ(cfgetospeed(&during), B57600);
    EXPECT_EQ(ExclusiveFlag(line), 1);
  }
  EXPECT_TRUE(SameSettings(before, line.Settings()));
  EXPECT_EQ(ExclusiveFlag(line), 0);
  EXPECT_TRUE(LockFree(line.Path()));
}

INSTANTIATE_TEST_SUITE_P(Found, PortClose, ::testing::ValuesIn(kFoundLines),
                         [](const auto& p) { return std::string(p.param.name); });

// Once a line is back as it was found it is written no more: after a release another program may
// have it, and what that program sets stays. Each row in a child, since a release is for good.
TEST(PutBack, ALineBackAsItWasFoundIsNotWrittenAgain) {
  const struct {
    const char* what;
    // Puts the line back one way, lets `other` be set from outside, then does the second thing
    // that could write the line. False when a step failed.
    bool (*run)(const PtyLine& line, const termios& other);
  } cases[] = {
      {"the port's close after a release",
       [](const PtyLine& line, const termios& other) {
         {
           CMiniCom com;
           com.OpenName(line.Path());
           SetUpAsTheCheckDoes(com);
           if (RestoreAllLines() != 1) return false;
           line.Apply(other);
         }
         return true;
       }},
      {"a release after the owner put it back",
       [](const PtyLine& line, const termios& other) {
         const HANDLE h = CreateFileA(line.Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
         const std::optional<termios> found = win32posix::SettingsBeforeOpen(h);
         if (!found || !win32posix::PutSettingsBack(h, *found)) return false;
         line.Apply(other);
         win32posix::ReleaseAllPorts();
         return CloseHandle(h) != FALSE;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyLine line;
    termios other = line.Settings();
    cfsetispeed(&other, B2400);
    cfsetospeed(&other, B2400);
    other.c_lflag &= ~ICANON;
    const int status = InChild([&] {
      if (!c.run(line, other)) return 1;
      return SameSettings(other, line.Settings()) ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1 a step failed, 2 the line was written again";
  }
}

TEST(PortClose, ARefusedSecondOpenLeavesTheOwnersLineAlone) {
  PtyLine line;
  CMiniCom owner;
  owner.OpenName(line.Path());
  SetUpAsTheCheckDoes(owner);
  const termios owned = line.Settings();
  CMiniCom intruder;
  EXPECT_THROW(intruder.OpenName(line.Path()), EMiniCom);
  EXPECT_TRUE(SameSettings(owned, line.Settings()));
  EXPECT_EQ(ExclusiveFlag(line), 1);
}

// A process stopped by a signal holds several ports (a scan of many at once): every one is put
// back, and no thread can open or set one up afterwards. In a child, since the release is for good.
TEST(ReleaseAllPorts, PutsBackEveryOpenLineAndRefusesAnyChangeAfter) {
  PtyLine first, second, spare;
  const termios before1 = first.Settings();
  const termios before2 = second.Settings();
  const int status = InChild([&] {
    CMiniCom a, b;
    a.OpenName(first.Path());
    b.OpenName(second.Path());
    SetUpAsTheCheckDoes(a);
    SetUpAsTheCheckDoes(b);
    if (ExclusiveFlag(first) != 1 || LockFree(second.Path())) return 10;
    win32posix::ReleaseAllPorts();
    int failures = 0;
    if (!SameSettings(before1, first.Settings())) failures |= 1;
    if (!SameSettings(before2, second.Settings())) failures |= 2;
    if (ExclusiveFlag(first) != 0 || ExclusiveFlag(second) != 0) failures |= 4;
    if (!LockFree(first.Path()) || !LockFree(second.Path())) failures |= 8;
    // A line set up after the release would stay changed when the process ends.
    try {
      SetUpAsTheCheckDoes(a);
      failures |= 16;
    } catch (const EMiniCom& e) {
      if (e.Code != EMiniCom::kSetState) failures |= 16;
    }
    CMiniCom late;
    try {
      late.OpenName(spare.Path());
      failures |= 32;
    } catch (const EMiniCom&) {
    }
    return failures;
  });
  EXPECT_EQ(status, 0) << "1/2 settings, 4 exclusive flag, 8 lock, 16 set-up, 32 open after";
  // The child's ports are closed by now: the lines are as before here too.
  EXPECT_TRUE(SameSettings(before1, first.Settings()));
  EXPECT_TRUE(SameSettings(before2, second.Settings()));
}

// The register sends the start of its reply, then the line goes while the port waits for the rest:
// the trace must show those bytes.
class HungUpMidReply : public ::testing::Test {
 protected:
  void SetUp() override {
    com_.OpenName(line_.Path());
    COMMTIMEOUTS wait{0, 0, 2000, 0, 0};
    com_.SetTimeouts(wait);
    com_.SetMonitor([this](bool tx, const std::uint8_t* bytes, std::uint32_t count) {
      if (!tx) seen_.emplace_back(bytes, bytes + count);
    });
    line_.Send(kStart);
    ASSERT_TRUE(line_.WaitInputQueued(std::chrono::milliseconds(1000)));
    hangUp_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      line_.HangUp();
    });
  }
  void TearDown() override {
    if (hangUp_.joinable()) hangUp_.join();
  }

  const Bytes kStart{0x00, 0x05, 0x00};
  PtyLine line_;
  CMiniCom com_;
  std::vector<Bytes> seen_;
  std::thread hangUp_;
};

TEST_F(HungUpMidReply, ReadFileFailsWithTheBytesThatCame) {
  std::uint8_t buffer[7] = {};
  DWORD done = 99;
  EXPECT_FALSE(ReadFile(com_.m_hPort, buffer, 7, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
  ASSERT_EQ(done, kStart.size());
  EXPECT_EQ(Bytes(buffer, buffer + done), kStart);
}

TEST_F(HungUpMidReply, CMiniComShowsTheBytesAndRaisesTheShortRead) {
  std::uint8_t buffer[7] = {};
  try {
    com_.Read(buffer, 7);
    ADD_FAILURE() << "a hung-up line read in full";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    EXPECT_NE(e.Msg.find("has read 3"), std::string::npos) << e.Msg;
  }
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_.front(), kStart);
}

}  // namespace
