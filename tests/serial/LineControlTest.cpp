// Purging the line's buffers and its signal functions, seen from the other end of the line.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "PtyLine.h"
#include "RegisterTimeouts.h"
#include "SystemText.h"
#include "serial/MiniCom.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

class LineControl : public ::testing::Test {
 protected:
  void SetUp() override {
    com_.OpenName(line_.Path());
    COMMTIMEOUTS t = kRegisterTimeouts;
    com_.SetTimeouts(t);
  }
  // The first byte a read of one finds, or -1 when nothing comes.
  int NextByte() {
    std::uint8_t b = 0;
    try {
      com_.Read(&b, 1);
    } catch (const EMiniCom&) {
      return -1;
    }
    return b;
  }
  PtyLine line_;
  CMiniCom com_;
};

TEST_F(LineControl, PurgeDiscardsPendingInputOnlyWhenAskedTo) {
  const struct {
    std::uint32_t flags;
    bool discards;
  } cases[] = {
      {PURGE_RXCLEAR, true},
      {PURGE_TXCLEAR | PURGE_RXCLEAR, true},
      {PURGE_TXCLEAR | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_RXABORT, true},
      {PURGE_TXCLEAR, false},
      {PURGE_RXABORT, false},
  };
  for (const auto& c : cases) {
    line_.Send({0x51, 0x52});
    ASSERT_TRUE(line_.WaitInputQueued(1000ms));
    com_.Purge(c.flags);
    EXPECT_EQ(NextByte(), c.discards ? -1 : 0x51) << "flags " << c.flags;
    com_.Purge(PURGE_RXCLEAR);
    line_.Send({0x60});
    EXPECT_EQ(NextByte(), 0x60) << "flags " << c.flags << ": the line is unusable after a purge";
  }
}

TEST_F(LineControl, PurgeWithUnknownFlagsIsCodeSeven) {
  try {
    com_.Purge(0x10);
    FAIL() << "flag 0x10 was accepted";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kPurge);
    EXPECT_EQ(e.Msg, SystemText(EINVAL));
  }
}

// A pseudo-terminal, like a three-wire cable, has no modem lines: turning them off succeeds there.
TEST_F(LineControl, TurningDtrAndRtsOffSucceedsOnALineWithoutModemLines) {
  for (std::uint32_t func : {CLRDTR, CLRRTS}) EXPECT_NO_THROW(com_.Escape(func)) << func;
  const Bytes frame = {0x00, 0x03, 0x00, 0x15, 0x15};
  com_.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
  EXPECT_EQ(line_.Receive(50ms), frame);
}

// Raising a line, a break and XON/XOFF are signals no caller sends: refused like unknown ones.
TEST_F(LineControl, OtherSignalFunctionsAreCodeEight) {
  for (std::uint32_t func :
       {0u, 7u, 10u, 99u, SETDTR, SETRTS, SETBREAK, CLRBREAK, SETXOFF, SETXON}) {
    try {
      com_.Escape(func);
      ADD_FAILURE() << "function " << func << " was accepted";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, EMiniCom::kEscape) << func;
      EXPECT_EQ(e.Msg, SystemText(EINVAL)) << func;
      EXPECT_EQ(e.SysError, ERROR_INVALID_PARAMETER) << func;
    }
  }
}

// A refused SETXOFF holds nothing back: the line sends as before.
TEST_F(LineControl, ARefusedSetXoffLeavesOutputFlowing) {
  EXPECT_THROW(com_.Escape(SETXOFF), EMiniCom);
  const Bytes frame = {0x00, 0x03, 0x00, 0x04, 0x04};
  com_.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
  EXPECT_EQ(line_.Receive(100ms), frame);
}

// A pseudo-terminal counts no line errors: the count is not to be had, and nothing is made up.
// A COMSTAT is never asked for, so it is refused. (The guest's 8250 counts them: tests/guest.)
TEST_F(LineControl, LineErrorsAreNotToBeHadOnAPseudoTerminal) {
  std::uint32_t errors = 0xABCD;
  EXPECT_FALSE(com_.LineErrors(errors));
  EXPECT_EQ(errors, 0xABCDu) << "left as it was";
  DWORD flags = 0;
  EXPECT_FALSE(ClearCommError(com_.m_hPort, &flags, nullptr));
  EXPECT_NE(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ClearCommError(com_.m_hPort, &flags, reinterpret_cast<LPCOMSTAT>(&flags)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ClearCommError(com_.m_hPort, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
