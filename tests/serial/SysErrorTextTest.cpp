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

TEST(SysErrorText, IsTheSystemsTextEndingInCrLf) {
  for (int err : {ENOENT, EINVAL, EBUSY, EACCES, ENOTTY, EIO, EBADF}) {
    EXPECT_EQ(SysErrorText(static_cast<std::uint32_t>(err)), SystemText(err)) << err;
  }
  EXPECT_EQ(SysErrorText(0), "Success\r\n");
}

TEST(SysErrorText, IsEmptyForACodeWithoutText) {
  for (std::uint32_t code : {4000u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    EXPECT_EQ(SysErrorText(code), "") << code;
}

TEST(LastErrorText, IsTheTextOfThisThreadsLastError) {
  SetLastError(EBUSY);
  std::thread other([] { SetLastError(EIO); });
  other.join();
  EXPECT_EQ(LastErrorText(), SystemText(EBUSY));
  SetLastError(4000);
  EXPECT_EQ(LastErrorText(), "");
}

TEST(EMiniCom, EachOperationHasItsPublishedCode) {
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
    EXPECT_EQ(dynamic_cast<const EMiniCom&>(e).Code, EMiniCom::kRead);
  }
}

}  // namespace
