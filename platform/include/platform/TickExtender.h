// A 64-bit millisecond count made from a 32-bit one that wraps every 49.7 days (GetTickCount's).
// Windows XP has no GetTickCount64; the MinGW thread library times its waits with it, so the
// Windows programs answer that call from GetTickCount through this where the system lacks it.
#pragma once

#include <atomic>
#include <cstdint>

namespace win32posix {

class TickExtender {
 public:
  constexpr TickExtender() noexcept = default;
  TickExtender(const TickExtender&) = delete;
  TickExtender& operator=(const TickExtender&) = delete;

  // The 64-bit count for the 32-bit reading `now`. It follows every wrap as long as it is asked
  // at least once per wrap, never goes back, and may be called from several threads at once: a
  // reading that another thread has already overtaken gives that thread's later count.
  std::uint64_t Extend(std::uint32_t now) noexcept;

  // How far behind the last count a reading may be and still be taken for a late one from
  // another thread rather than for a wrap: far more than any thread waits between reading the
  // clock and calling here, far less than a wrap.
  static constexpr std::uint32_t kLateReadingMs = 60'000;

 private:
  std::atomic<std::uint64_t> last_{0};  // 0: nothing read yet
};

}  // namespace win32posix
