// The 64-bit tick count that the Windows programs make from GetTickCount on Windows XP.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/TickExtender.h"

namespace win32posix {
namespace {

constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
constexpr std::uint32_t kDayMs = 24u * 60u * 60u * 1000u;

struct Case {
  const char* what;
  std::vector<std::uint32_t> readings;
  std::vector<std::uint64_t> counts;
};

TEST(TickExtender, FollowsTheThirtyTwoBitCount) {
  const std::vector<Case> cases = {
      {"the first reading stands as it is", {123456}, {123456}},
      {"steps forward add up", {1000, 1500, 1500, 90000}, {1000, 1500, 1500, 90000}},
      {"a wrap carries into the upper half",
       {0xFFFFFF00u, 0x00000100u, 0x00000200u},
       {0xFFFFFF00u, kWrap + 0x100u, kWrap + 0x200u}},
      {"two wraps",
       {0xF0000000u, 0x10000000u, 0xF0000000u, 0x10000000u},
       {0xF0000000u, kWrap + 0x10000000u, kWrap + 0xF0000000u, 2 * kWrap + 0x10000000u}},
      // A step of more than half the range is still a step forward: a program may sit for weeks
      // between two waits.
      {"forty days without a reading", {5000, 5000 + 40 * kDayMs}, {5000, 5000 + 40 * kDayMs}},
      {"forty days across a wrap",
       {0xFFFF0000u, 0xFFFF0000u + 40 * kDayMs},
       {0xFFFF0000u, std::uint64_t{0xFFFF0000u} + 40 * kDayMs}},
      // Another thread's later reading got in first: the count does not go back and does not
      // take the late one for a wrap.
      {"a late reading", {20000, 19990, 20005}, {20000, 20000, 20005}},
      {"a late reading just after a wrap", {0x00000010u, 0xFFFFFFF0u}, {0x10u, 0x10u}},
      {"a late reading after a wrap",
       {0xFFFFFFF0u, 0x00000010u, 0xFFFFFFF8u, 0x00000020u},
       {0xFFFFFFF0u, kWrap + 0x10u, kWrap + 0x10u, kWrap + 0x20u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TickExtender ticks;
    ASSERT_EQ(c.readings.size(), c.counts.size());
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
      EXPECT_EQ(ticks.Extend(c.readings[i]), c.counts[i]) << "reading " << i;
    }
  }
}

// Threads read one clock that passes a wrap and hand their readings in out of order: every
// thread's counts rise, and none runs ahead of the clock.
TEST(TickExtender, ThreadsSharingOneCount) {
  constexpr int kThreads = 4;
  constexpr int kReadings = 20000;
  constexpr std::uint64_t kStart = 0xFFFFF000u;  // the wrap comes after 4096 readings
  std::atomic<std::uint64_t> clock{kStart};
  TickExtender ticks;
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::uint64_t previous = 0;
      for (int i = 0; i < kReadings; ++i) {
        const std::uint64_t now = clock.fetch_add(1) + 1;
        const std::uint64_t count = ticks.Extend(static_cast<std::uint32_t>(now));
        const std::uint64_t latest = clock.load();
        if (count < previous || count > latest || count + TickExtender::kLateReadingMs < now) {
          faults.fetch_add(1);
        }
        previous = count;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(ticks.Extend(static_cast<std::uint32_t>(clock.load())), clock.load());
}

}  // namespace
}  // namespace win32posix
