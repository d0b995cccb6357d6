// The read and write time-outs the device layer gives the register's line: 50 ms between two bytes,
// 50 ms a byte plus 100 ms for a whole read, 1 ms a byte plus 1 ms for a write. The tests that set
// a line up as the register's, and those that read the setting back, take them from here. Plain
// C++ over the Win32 structure: the Windows test programs use it too.
#pragma once

#include <gtest/gtest.h>

#include "winapi.h"

constexpr COMMTIMEOUTS kRegisterTimeouts{50, 50, 100, 1, 1};

// Field by field, so that a failure names the field.
inline void ExpectRegisterTimeouts(const COMMTIMEOUTS& t) {
  EXPECT_EQ(t.ReadIntervalTimeout, kRegisterTimeouts.ReadIntervalTimeout);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, kRegisterTimeouts.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, kRegisterTimeouts.ReadTotalTimeoutConstant);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, kRegisterTimeouts.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, kRegisterTimeouts.WriteTotalTimeoutConstant);
}
