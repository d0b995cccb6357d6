// The expected texts of the resource tests come from utf16FromUtf8; make sure it is right, or a
// wrong conversion on both sides would go unnoticed.
#include <gtest/gtest.h>

#include "Utf16.h"

namespace restest {
namespace {

TEST(Utf16FromUtf8, GivesTheCodeUnitsOfCyrillicAndSigns) {
  const std::u16string got = utf16FromUtf8("Пр № ©\n7Т");
  const std::u16string want = {0x041F, 0x0440, 0x0020, 0x2116, 0x0020,
                               0x00A9, 0x000A, 0x0037, 0x0422};
  EXPECT_EQ(got, want) << printable(got);
}

TEST(Utf16FromUtf8, AgreesWithTheCompilersOwnLiterals) {
  EXPECT_EQ(utf16FromUtf8("Проверка связи с Велбо7Т"), u"Проверка связи с Велбо7Т");
  EXPECT_EQ(utf16FromUtf8(""), u"");
  EXPECT_EQ(utf16FromUtf8("OK"), u"OK");
}

TEST(Utf16FromUtf8, RejectsBrokenUtf8) {
  EXPECT_THROW(utf16FromUtf8("\xD0"), std::runtime_error);
  EXPECT_THROW(utf16FromUtf8("a\xFF"
                             "b"),
               std::runtime_error);
}

}  // namespace
}  // namespace restest
