// The one count of a read's and a write's deadlines, used by the local port and the device
// server's line alike.
#include "platform/CommDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

using commdeadline::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::uint32_t kMax = 0xFFFFFFFFu;

struct TotalCase {
  const char* name;
  std::uint32_t multiplier, constant, count;
  std::optional<std::int64_t> ms;  // none: wait for ever
};

// BudgetMs must multiply and add in 64 bits, and Total turns that sum into a deadline counted from
// start. The largest inputs still fit: (2^32 - 1) * (2^32 - 1) + (2^32 - 1) is 2^64 - 2^32.
TEST(CommDeadline, TheWholeBudgetIsCountedWithoutOverflow) {
  // A budget of 2^40 - 2^20 ms still has an end, while 1024 times 0xFFFFFFFF, just under 2^42,
  // counts as none. Multiplier and constant both zero also mean no end, not an immediate one.
  const TotalCase cases[] = {
      {"both zero: none", 0, 0, 8, std::nullopt},
      {"the register's read of 8 bytes", 50, 100, 8, 500},
      {"constant only", 0, 250, 1000, 250},
      {"multiplier only", 1, 0, 37, 37},
      {"MAXDWORD a byte, 2 bytes: 99 days", kMax, 0, 2, std::int64_t{kMax} * 2},
      {"MAXDWORD a byte, 1024 bytes: for ever", kMax, 0, 1024, std::nullopt},
      // In 64 bits this is past what a signed count of ms can hold: it must not wrap into the past.
      {"MAXDWORD everything: for ever", kMax, kMax, kMax, std::nullopt},
      {"just under the limit", 1u << 20, 0, (1u << 20) - 1, (std::int64_t{1} << 40) - (1 << 20)},
  };
  const Clock::time_point start = Clock::now();
  for (const TotalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t budget = commdeadline::BudgetMs(c.multiplier, c.constant, c.count);
    // The braces widen multiplier before the product is formed, as a 32-bit product could wrap.
    // The register's read gives 50 * 8 + 100 = 500.
    EXPECT_EQ(budget, std::uint64_t{c.multiplier} * c.count + c.constant);
    const Deadline d = commdeadline::Total(c.multiplier, c.constant, c.count, start);
    ASSERT_EQ(d.End().has_value(), c.ms.has_value());
    if (d.End()) {
      EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*d.End() - start).count(), *c.ms);
    }
  }
}

// ForRead gives the earlier of the total and lastByte plus the interval, the latter only when got
// and interval are both nonzero. With the last byte at 100 ms, a gap of 20 ends at 120, before the
// total at 500; a gap of 450 would end at 550, so the total holds.
TEST(CommDeadline, AGapCountsOnlyOnceAByteHasCome) {
  const Clock::time_point t0 = Clock::now();
  const Deadline total(t0 + milliseconds(500));
  const Deadline never = Deadline::Never();
  const Clock::time_point lastByte = t0 + milliseconds(100);
  struct Case {
    const char* name;
    Deadline total;
    std::uint32_t interval, got;
    Deadline want;
  } cases[] = {
      {"nothing yet: the total", total, 20, 0, total},
      {"no gap limit: the total", total, 0, 3, total},
      {"the gap ends first", total, 20, 3, Deadline(lastByte + milliseconds(20))},
      {"the total ends first", total, 450, 3, total},
      {"no total: the gap", never, 20, 3, Deadline(lastByte + milliseconds(20))},
      {"neither: for ever", never, 0, 3, never},
      {"no total, nothing yet: for ever", never, 20, 0, never},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commdeadline::ForRead(c.total, c.interval, c.got, lastByte), c.want);
  }
}

// LeftMs gives whole milliseconds from 0 up to longest and rounds a part up: 1200 us becomes 2,
// because a wait of 1 would end 200 us early.
TEST(CommDeadline, AWaitNeverEndsBeforeItsDeadline) {
  const Clock::time_point now = Clock::now();
  struct Case {
    const char* name;
    Deadline deadline;
    int longest, want;
  } cases[] = {
      {"none: the longest", Deadline::Never(), 60000, 60000},
      {"none, poll's cap", Deadline::Never(), INT_MAX, INT_MAX},
      {"past: no wait", Deadline(now - milliseconds(5)), 60000, 0},
      {"now: no wait", Deadline(now), 60000, 0},
      {"a part of a ms rounds up", Deadline(now + microseconds(1200)), 60000, 2},
      {"whole ms stay", Deadline(now + milliseconds(50)), 60000, 50},
      {"capped", Deadline(now + milliseconds(90000)), 60000, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.deadline.LeftMs(c.longest, now), c.want);
    // No case has a longest of 0, so a wait of 0 can only mean that the deadline is reached.
    EXPECT_EQ(c.deadline.Passed(now), c.want == 0) << "passed exactly when nothing is left";
  }
}

}  // namespace
