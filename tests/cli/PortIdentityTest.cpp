// Which device a PORT argument reaches, found by stat() alone: nothing here opens a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PortArgument.h"
#include "PtyLine.h"
#include "TempDir.h"

namespace {

struct Names {
  const char* what;
  std::vector<std::string> same;  // all one device
  std::string other;              // another one
};

TEST(PortIdentity, NamesOfOneDeviceShareTheirKeyAndOthersDoNot) {
  PtyLine pty;
  PtyLine otherPty;
  TempDir dir;
  const std::string link = dir.File("link");
  ASSERT_EQ(symlink(pty.Path().c_str(), link.c_str()), 0);
  const std::string linkToLink = dir.File("link2");
  ASSERT_EQ(symlink(link.c_str(), linkToLink.c_str()), 0);
  const Names cases[] = {
      {"a pty, its links and a path through ..",
       {pty.Path(), link, linkToLink, "/dev/.." + pty.Path()},
       otherPty.Path()},
      // Looked up with stat() only: this machine's own serial devices are never opened.
      {"a port number and its device file",
       {"3", "COM3", "com3", "\\\\.\\COM3", "/dev/ttyS2"},
       "/dev/ttyS3"},
      {"a name that leads nowhere", {"/dev/velbo7t-none", "/dev/velbo7t-none"}, "/dev/velbo7t-nil"},
      {"a number that names no port", {"256", "256"}, "99999999999"},
      {"COM0 names no device", {"0", "\\\\.\\COM0"}, "1"},
  };
  for (const Names& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = PortKey(ReadPortArgument(c.same.front()));
    for (const std::string& name : c.same) EXPECT_EQ(PortKey(ReadPortArgument(name)), key) << name;
    EXPECT_NE(PortKey(ReadPortArgument(c.other)), key) << c.other;
  }
}

}  // namespace
