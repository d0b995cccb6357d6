// System error texts and the error type of the port.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "SystemText.h"
#include "serial/MiniCom.h"

namespace {

// Each code is checked against the SystemText helper, so the texts follow the C library the tests
// run on instead of being spelled out here.
TEST(SysErrorText, IsTheSystemsTextEndingInCrLf) {
  for (int err : {ENOENT, EINVAL, EBUSY, EACCES, ENOTTY, EIO, EBADF}) {
    EXPECT_EQ(SysErrorText(static_cast<std::uint32_t>(err)), SystemText(err)) << err;
  }
  // The literal fixes the wording and the CR LF ending without going through SystemText, so a
  // mistake shared by both sides of the comparison above still shows.
  EXPECT_EQ(SysErrorText(0), "Success\r\n");
}

TEST(SysErrorText, IsEmptyForACodeWithoutText) {
  // The last three sit at the edges of a signed 32-bit int: its largest value, then two that turn
  // negative when converted, the smallest int and -1.
  for (std::uint32_t code : {4000u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    EXPECT_EQ(SysErrorText(code), "") << code;
}

TEST(LastErrorText, IsTheTextOfThisThreadsLastError) {
  SetLastError(EBUSY);
  std::thread other([] { SetLastError(EIO); });
  // The join guarantees that the other thread has set EIO before this thread looks. With one
  // shared last error, the text of EIO would come back below instead of that of EBUSY.
  other.join();
  EXPECT_EQ(LastErrorText(), SystemText(EBUSY));
  SetLastError(4000);
  EXPECT_EQ(LastErrorText(), "");
}

TEST(EMiniCom, EachOperationHasItsPublishedCode) {
  // The numbers are written out rather than taken from the constants, so renumbering a constant
  // fails here.
  const struct {
    std::int32_t named;
    std::int32_t published;
  } codes[] = {
      {EMiniCom::kOpen, 0},        {EMiniCom::kRead, 1},     {EMiniCom::kWrite, 2},
      {EMiniCom::kGetState, 3},    {EMiniCom::kSetState, 4}, {EMiniCom::kGetTimeouts, 5},
      {EMiniCom::kSetTimeouts, 6}, {EMiniCom::kPurge, 7},    {EMiniCom::kEscape, 8},
  };
  for (const auto& c : codes) EXPECT_EQ(c.published, c.named);
}

// The reason names the operation and, for a transfer, whether the system refused it: what a
// technician is told hangs on it ("the device went away" or "no answer within ...").
TEST(EMiniCom, TheReasonFollowsTheCodeAndWhetherTheSystemReportedAnError) {
  using Reason = EMiniCom::Reason;
  // Only reads and writes split on the system error: kRead with 0 is ReadTimedOut, with EIO
  // ReadFailed. The codes 9 and -1 lie just outside the range 0 to 8 and give Unknown with or
  // without an error.
  const struct {
    std::int32_t code;
    std::uint32_t sysError;
    Reason why;
  } cases[] = {
      {EMiniCom::kOpen, ENOENT, Reason::OpenFailed},
      {EMiniCom::kRead, 0, Reason::ReadTimedOut},
      {EMiniCom::kRead, EIO, Reason::ReadFailed},
      {EMiniCom::kWrite, 0, Reason::WriteTimedOut},
      {EMiniCom::kWrite, EIO, Reason::WriteFailed},
      {EMiniCom::kGetState, ENOTTY, Reason::GetStateFailed},
      {EMiniCom::kSetState, EINVAL, Reason::SetStateFailed},
      {EMiniCom::kGetTimeouts, EINVAL, Reason::GetTimeoutsFailed},
      {EMiniCom::kSetTimeouts, EINVAL, Reason::SetTimeoutsFailed},
      {EMiniCom::kPurge, EINVAL, Reason::PurgeFailed},
      {EMiniCom::kEscape, EINVAL, Reason::EscapeFailed},
      {9, 0, Reason::Unknown},
      {-1, EINVAL, Reason::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " error " << c.sysError);
    const EMiniCom e(c.code, "text", c.sysError);
    EXPECT_EQ(e.Why, c.why);
    EXPECT_EQ(EMiniCom(e).Why, c.why) << "a copy keeps it";
    EXPECT_NE(std::string(EMiniCom::Words(c.why)), "");
  }
}

TEST(EMiniCom, CarriesCodeTextAndSystemErrorAndWhatIsTheText) {
  const EMiniCom original(EMiniCom::kSetState, "Invalid argument\r\n", EINVAL);
  const EMiniCom copy = original;
  EXPECT_EQ(copy.Code, EMiniCom::kSetState);
  EXPECT_EQ(copy.Msg, "Invalid argument\r\n");
  EXPECT_EQ(copy.SysError, static_cast<std::uint32_t>(EINVAL));
  EXPECT_STREQ("Invalid argument\r\n", copy.what());
  EXPECT_EQ(EMiniCom(EMiniCom::kWrite, "").SysError, 0u);  // a failure the system did not report
  try {
    throw EMiniCom(EMiniCom::kRead, "x");
  } catch (const std::exception& e) {
    // The handler knows only std::exception, yet the object keeps its full type because it is
    // caught by reference. Were it another type, this cast would throw std::bad_cast and fail the
    // test.
    EXPECT_EQ(dynamic_cast<const EMiniCom&>(e).Code, EMiniCom::kRead);
  }
}

}  // namespace
