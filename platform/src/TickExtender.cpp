#include "platform/TickExtender.h"

namespace win32posix {

std::uint64_t TickExtender::Extend(std::uint32_t now) noexcept {
  std::uint64_t last = last_.load();
  for (;;) {
    // The step forward from the last count, across a wrap too (unsigned arithmetic).
    const std::uint32_t step = now - static_cast<std::uint32_t>(last);
    const bool late = last != 0 && step > UINT32_MAX - kLateReadingMs;
    if (late) {
      return last;
    }
    const std::uint64_t next = last + step;
    if (last_.compare_exchange_weak(last, next)) {
      return next;
    }
    // Another thread moved the count on; measure from its value.
  }
}

}  // namespace win32posix
