// The POSIX stand-in for the Win32 calls, below the port class: device names, the read time-out
// rules the register's line does not use, what is refused, invalid handles, and the system
// services.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Deadline.h"
#include "platform/DevicePath.h"
#include "PortTiming.h"
#include "PtyLine.h"
#include "SystemText.h"
#include "winapi.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr DWORD kMaxDword = 0xFFFFFFFFu;

TEST(DevicePath, ComNamesAreSerialDevicesAndOtherNamesStayAsTheyAre) {
  const struct {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"\\\\.\\COM1", "/dev/ttyS0"},
      {"com2", "/dev/ttyS1"},
      {"\\\\.\\COM10", "/dev/ttyS9"},
      {"\\\\.\\COM255", "/dev/ttyS254"},
      {"COM0", std::nullopt},
      {"\\\\.\\COM0", std::nullopt},
      {"COM01", "COM01"},
      {"COM", "COM"},
      {"COM1x", "COM1x"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/3", "/dev/pts/3"},
  };
  for (const auto& c : cases) EXPECT_EQ(win32posix::DevicePath(c.name), c.path) << c.name;
}

// A handle opened on a pseudo-terminal, closed at the end.
class RawPort : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = CreateFileA(line_.Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     0, nullptr);
    ASSERT_NE(h_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (h_ != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h_));
    }
  }
  void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(h_, &t));
  }
  // One ReadFile of `count`: the bytes it gave and how long it took.
  struct Read {
    BOOL ok;
    Bytes bytes;
    long long ms;
  };
  Read ReadOnce(DWORD count) {
    Bytes buffer(count);
    DWORD done = 12345;
    const auto start = Clock::now();
    const BOOL ok = ReadFile(h_, buffer.data(), count, &done, nullptr);
    const long long ms = MsSince(start);
    buffer.resize(done <= count ? done : 0);
    return {ok, buffer, ms};
  }

  PtyLine line_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

TEST_F(RawPort, AllZeroTimeoutsWaitForEveryByte) {
  SetTimeouts(0, 0, 0);
  LatePeer first(line_, 100ms, {1, 2});
  LatePeer second(line_, 250ms, {3, 4, 5});
  const Read r = ReadOnce(5);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_GE(r.ms, 240);
}

TEST_F(RawPort, ABudgetBeyondTheClockWaitsLikeNoBudget) {
  SetTimeouts(0, kMaxDword, kMaxDword);  // 4096 × MAXDWORD ms: no clock counts that far
  const Bytes reply(4096, 0x5A);
  LatePeer peer(line_, 100ms, reply);
  const Read r = ReadOnce(4096);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, reply);
}

// MAXDWORD as the read interval selects Windows' special read shapes (return at once with what is
// there; return with the first bytes), which no caller uses: they are refused, and the time-outs
// in force stay in force.
TEST_F(RawPort, MaxIntervalShapesAreRefusedAndTheTimeoutsInForceStay) {
  SetTimeouts(0, 0, 300);
  for (COMMTIMEOUTS odd :
       {COMMTIMEOUTS{kMaxDword, 0, 0, 0, 0}, COMMTIMEOUTS{kMaxDword, kMaxDword, 2000, 0, 0},
        COMMTIMEOUTS{kMaxDword, 10, 10, 1, 1}}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetCommTimeouts(h_, &odd)) << odd.ReadTotalTimeoutMultiplier;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  COMMTIMEOUTS now{9, 9, 9, 9, 9};
  ASSERT_TRUE(GetCommTimeouts(h_, &now));
  EXPECT_EQ(now.ReadIntervalTimeout, 0u);
  EXPECT_EQ(now.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(now.ReadTotalTimeoutConstant, 300u);

  // Neither at once with nothing nor with the first bytes: the read waits out its 300 ms.
  LatePeer peer(line_, 100ms, {9, 9});
  const Read r = ReadOnce(10);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, (Bytes{9, 9}));
  EXPECT_GE(r.ms, 290);
}

// CMiniCom opens for reading and writing, exclusively, without overlapped I/O; any other way of
// opening is refused before the device is touched: the line is as it was and free to open.
TEST(CreateFile, OtherWaysOfOpeningAreRefusedWithoutTouchingTheDevice) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareRead = 0x1;          // FILE_SHARE_READ
  constexpr DWORD kCreateAlways = 2;         // CREATE_ALWAYS
  constexpr DWORD kOverlapped = 0x40000000;  // FILE_FLAG_OVERLAPPED
  const HANDLE someHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x10});
  char security[12] = {};
  const struct {
    const char* name;
    DWORD access, share;
    void* security;
    DWORD creation, flags;
    HANDLE templateFile;
  } cases[] = {
      {"read only", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr},
      {"write only", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr},
      {"shared", kReadWrite, kShareRead, nullptr, OPEN_EXISTING, 0, nullptr},
      {"security attributes", kReadWrite, 0, security, OPEN_EXISTING, 0, nullptr},
      {"created", kReadWrite, 0, nullptr, kCreateAlways, 0, nullptr},
      {"overlapped", kReadWrite, 0, nullptr, OPEN_EXISTING, kOverlapped, nullptr},
      {"a template", kReadWrite, 0, nullptr, OPEN_EXISTING, 0, someHandle},
  };
  PtyLine line;
  const termios before = line.Settings();
  for (const auto& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateFileA(line.Path().c_str(), c.access, c.share, c.security, c.creation, c.flags,
                          c.templateFile),
              INVALID_HANDLE_VALUE)
        << c.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
    const termios after = line.Settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name << ": the line was set up";
  }
  const HANDLE h =
      CreateFileA(line.Path().c_str(), kReadWrite, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "a refused open kept the device";
  if (h != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST_F(RawPort, TotalBudgetIsMultiplierTimesCountPlusConstant) {
  // The constant counts once, not once a byte: for 20 bytes that mistake would be 5 s, past the
  // slack.
  const struct {
    DWORD multiplier, constant, count;
    long long ms;
  } cases[] = {{100, 0, 3, 300}, {0, 250, 20, 250}, {40, 60, 5, 260}};
  for (const auto& c : cases) {
    SetTimeouts(0, c.multiplier, c.constant);
    const Read r = ReadOnce(c.count);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_GE(r.ms, c.ms - 5) << c.multiplier << "/" << c.constant << " for " << c.count;
    EXPECT_LT(r.ms, c.ms + kSlack.count())
        << c.multiplier << "/" << c.constant << " for " << c.count;
  }
}

TEST_F(RawPort, ReadAndWriteOfNothingSucceedWithoutWaiting) {
  SetTimeouts(0, 0, 0);  // would wait for ever for a single byte
  DWORD done = 99;
  EXPECT_TRUE(ReadFile(h_, nullptr, 0, &done, nullptr));
  EXPECT_EQ(done, 0u);
  done = 99;
  EXPECT_TRUE(WriteFile(h_, nullptr, 0, &done, nullptr));
  EXPECT_EQ(done, 0u);
}

// Overlapped I/O is refused: nothing is taken from the line or sent on it.
TEST_F(RawPort, OverlappedReadsAndWritesAreRefused) {
  SetTimeouts(0, 0, 100);
  line_.Send({0x42});
  ASSERT_TRUE(line_.WaitInputQueued(1000ms));
  std::uint8_t overlapped[32] = {};  // stands in for an OVERLAPPED record
  std::uint8_t byte = 0x17;
  DWORD done = 99;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(ReadFile(h_, &byte, 1, &done, overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(done, 0u);
  done = 99;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(h_, &byte, 1, &done, overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(line_.Receive(50ms).empty()) << "the refused write went out";
  EXPECT_EQ(ReadOnce(1).bytes, (Bytes{0x42})) << "the refused read took the byte";
}

TEST_F(RawPort, AHungUpLineFailsReadsAndWritesWithTheSystemsError) {
  SetTimeouts(0, 0, 0);  // a read must not wait for bytes that can no longer come
  line_.HangUp();
  std::uint8_t byte = 0x34;
  DWORD done = 99;
  SetLastError(0);
  EXPECT_FALSE(ReadFile(h_, &byte, 1, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));

  done = 99;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(h_, &byte, 1, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
}

TEST(InvalidHandle, EveryCallFailsWithEbadf) {
  for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    std::uint8_t buffer[2] = {};
    DWORD done = 99;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    const BOOL results[] = {
        ReadFile(h, buffer, 2, &done, nullptr),
        WriteFile(h, buffer, 2, &done, nullptr),
        GetCommState(h, &dcb),
        SetCommState(h, &dcb),
        GetCommTimeouts(h, &timeouts),
        SetCommTimeouts(h, &timeouts),
        PurgeComm(h, PURGE_RXCLEAR),
        EscapeCommFunction(h, CLRDTR),
        ClearCommError(h, &done, nullptr),
        CloseHandle(h),
    };
    for (BOOL ok : results) EXPECT_FALSE(ok);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBADF));
  }
}

TEST(FormatMessage, AllocatesTheTextThatLocalFreeReleases) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, ENOENT, 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(length, std::strlen(text));
  EXPECT_EQ(text, SystemText(ENOENT));
  EXPECT_EQ(LocalFree(text), nullptr);

  text = nullptr;
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                           100000, 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(text, nullptr);
}

TEST(TickCount, CountsMillisecondsLikeTheMonotonicClock) {
  // Each count read between two readings of the clock: the counted time lies between the
  // innermost and the outermost of them, however late a busy machine wakes the test.
  const auto start = Clock::now();
  const DWORD t0 = GetTickCount();
  const auto afterT0 = Clock::now();
  Sleep(120);
  const auto beforeT1 = Clock::now();
  const DWORD t1 = GetTickCount();
  const long long measured = MsSince(start);
  EXPECT_GE(t1 - t0, 119u);
  EXPECT_LE(static_cast<long long>(t1 - t0), measured + 1);
  EXPECT_GE(static_cast<long long>(t1 - t0) + 1,
            std::chrono::duration_cast<std::chrono::milliseconds>(beforeT1 - afterT0).count());
}

void OnAlarm(int) {}

// A signal in the middle of Sleep does not cut it short.
TEST(SleepCall, SleepsOnAfterASignal) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: nanosleep is interrupted
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval alarm{};
  alarm.it_value.tv_usec = 30000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &alarm, nullptr), 0);
  const auto start = Clock::now();
  Sleep(200);
  const long long ms = MsSince(start);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(ms, 198);
}

}  // namespace

// Each thread has a last error of its own, as on Windows: a check on one port never reads the
// error of another port's failed call.
TEST(LastError, IsKeptPerThread) {
  std::mutex m;
  std::condition_variable changed;
  int step = 0;
  const auto waitFor = [&](int wanted) {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock, [&] { return step >= wanted; });
  };
  const auto next = [&] {
    const std::lock_guard<std::mutex> lock(m);
    ++step;
    changed.notify_all();
  };

  DWORD seenByFirst = 0;
  DWORD seenBySecond = 0;
  std::thread first([&] {
    // A device that is not there: ENOENT.
    EXPECT_EQ(CreateFileA("/dev/velbo7t-no-such-port", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    next();      // 1: failed
    waitFor(2);  // the other thread has failed in its own way
    seenByFirst = GetLastError();
    next();
  });
  std::thread second([&] {
    waitFor(1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PurgeComm(INVALID_HANDLE_VALUE, PURGE_RXCLEAR));  // EBADF
    seenBySecond = GetLastError();
    next();
  });
  first.join();
  second.join();
  EXPECT_EQ(seenByFirst, static_cast<DWORD>(ENOENT));
  EXPECT_EQ(seenBySecond, static_cast<DWORD>(EBADF));
}
