// The system's texts for error codes, as the serial layer's errors carry them.
#include <gtest/gtest.h>

#include "TestPort.h"

namespace {

// The text through FormatMessageA into a buffer of our own: the same system table by another way.
std::string ReferenceText(DWORD code) {
  char buffer[1024];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

bool EndsWithCrLf(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(NoPeer_SysErrorText, KnownCodesGiveTheWholeSystemTextWithItsLineBreak) {
  for (DWORD code :
       {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED}) {
    SCOPED_TRACE(code);
    const std::string text = SysErrorText(code);
    EXPECT_EQ(text, ReferenceText(code));
    EXPECT_TRUE(EndsWithCrLf(text)) << Hex(text);
    EXPECT_GT(text.size(), 2u);
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
}

TEST(NoPeer_SysErrorText, CodesWithoutTextGiveEmpty) {
  for (DWORD code : {DWORD{0x20001234}, DWORD{12345678}, DWORD{0xFFFFFFF0}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SysErrorText(code), "");
  }
}

TEST(NoPeer_SysErrorText, LastErrorTextReadsTheThreadsLastError) {
  SetLastError(ERROR_ACCESS_DENIED);
  const std::string text = LastErrorText();
  EXPECT_EQ(text, SysErrorText(ERROR_ACCESS_DENIED));
  EXPECT_NE(text, SysErrorText(ERROR_FILE_NOT_FOUND));
}

}  // namespace
