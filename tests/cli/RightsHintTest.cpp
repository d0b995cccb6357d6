// The rights hint decided from the device's mode, owner and group and the user's groups, case by
// case (the processes themselves: FailureReasonTest's NoRights).
#include <gtest/gtest.h>

#include "OpenHints.h"
#include "RightsHintTexts.h"

namespace {

TEST(RightsHint, OnlyAGroupThatMayReadAndWriteIsWorthJoining) {
  const std::string usermod = hinttext::JoinTheGroup("/dev/ttyS2", "dialout");
  const std::string again = hinttext::LogInAgain("/dev/ttyS2", "dialout");
  const auto ownerOnly = [](const std::string& mode) {
    return hinttext::OwnerOnly("/dev/ttyS2", mode);
  };
  const struct {
    unsigned mode;
    std::string group;
    bool listed, member;
    std::optional<std::string> hint;
  } cases[] = {
      {0660, "dialout", false, false, usermod},
      {0660, "dialout", true, false, again},
      {0660, "dialout", true, true, std::nullopt},  // the mode lets the user in: something else
      {0670, "dialout", false, false, usermod},
      {0600, "root", false, false, ownerOnly("0600 root:root")},
      {0620, "tty", false, false, ownerOnly("0620 root:tty")},
      {0620, "tty", true, true, ownerOnly("0620 root:tty")},
      {0640, "dialout", true, false, ownerOnly("0640 root:dialout")},
      {0666, "root", false, false, std::nullopt},
      {0000, "root", false, false,
       "the user has no rights to /dev/ttyS2: its mode (0000 root:root) lets nobody but root "
       "read and write it"},
  };
  for (const auto& c : cases) {
    DeviceRights rights;
    rights.mode = c.mode;
    rights.owner = "root";
    rights.group = c.group;
    rights.listed = c.listed;
    rights.member = c.member;
    EXPECT_EQ(RightsHint("/dev/ttyS2", rights), c.hint)
        << ModeText(rights) << " listed " << c.listed << " member " << c.member;
  }
}

}  // namespace
