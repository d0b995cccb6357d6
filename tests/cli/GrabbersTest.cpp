// The table of programs known to grab serial ports: each recognised by its command name, with
// what to do about it for the port and adapter at hand; any other program is none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnvVar.h"
#include "Grabbers.h"
#include "TempDir.h"

namespace {

struct GrabberCase {
  const char* command;
  GrabbedPort port;
  std::vector<std::string> says;  // every one of these, in the hint
};

void PrintTo(const GrabberCase& c, std::ostream* os) { *os << c.command; }

class KnownGrabber : public ::testing::TestWithParam<GrabberCase> {};

TEST_P(KnownGrabber, HintSaysWhatToDoForThisPortAndAdapter) {
  const GrabberCase& c = GetParam();
  const std::optional<std::string> hint = GrabberHint(c.command, c.port);
  ASSERT_TRUE(hint.has_value());
  for (const std::string& part : c.says) EXPECT_NE(hint->find(part), std::string::npos) << *hint;
  EXPECT_EQ(hint->find('\n'), std::string::npos) << *hint;
  for (const char* place : {"{1}", "{2}", "{3}", "{4}", "{{"})
    EXPECT_EQ(hint->find(place), std::string::npos) << "left unfilled: " << *hint;
}

const GrabbedPort kFtdi{"/dev/ttyUSB0", "0403", "6001"};
const GrabbedPort kCh340{"/dev/ttyUSB1", "1a86", "7523"};

INSTANTIATE_TEST_SUITE_P(
    Grabbers, KnownGrabber,
    ::testing::Values(
        GrabberCase{"ModemManager",
                    kFtdi,
                    {"ModemManager", "ID_MM_DEVICE_IGNORE", R"(ATTRS{idVendor}=="0403")",
                     R"(ATTRS{idProduct}=="6001")", R"(ENV{ID_MM_DEVICE_IGNORE}="1")",
                     "/etc/udev/rules.d/", "udevadm control --reload"}},
        // Ids not known: the places for them, marked, never ids made up.
        GrabberCase{"ModemManager",
                    {"/dev/ttyACM0", "", ""},
                    {R"(ATTRS{idVendor}=="VVVV")", R"(ATTRS{idProduct}=="PPPP")"}},
        GrabberCase{
            "brltty",
            kCh340,
            {"braille", "apt remove brltty", "systemctl mask", "1a86:7523", "85-brltty.rules"}},
        GrabberCase{"gpsd", kFtdi, {"GPS", "systemctl stop gpsd", "USBAUTO=\"false\""}},
        GrabberCase{"agetty",
                    {"/dev/ttyS1", "", ""},
                    {"login prompt", "/dev/ttyS1", "serial-getty@ttyS1.service"}},
        GrabberCase{"getty", {"/dev/ttyS2", "", ""}, {"serial-getty@ttyS2.service"}},
        GrabberCase{"mgetty", {"/dev/ttyUSB3", "", ""}, {"serial-getty@ttyUSB3.service"}}),
    [](const auto& test) { return std::string(test.param.command) + std::to_string(test.index); });

TEST(Grabbers, OtherProgramsAndNearNamesAreNone) {
  for (const char* command : {"minicom", "", "modemmanager", "ModemManager2", "gpsd-helper",
                              "brlttyd", "velbo7t-check", "bash"})
    EXPECT_FALSE(GrabberHint(command, kFtdi).has_value()) << command;
}

// The hint for a busy port names the first grabber among its holders, once, however many of them
// hold it; a lock file's owner comes first.
TEST(Grabbers, ABusyPortsHintIsTheFirstGrabbersOnly) {
  // The adapter's ids are looked up in a tree without ports, never this machine's.
  const TempDir empty;
  const ScopedEnv sysfs("VELBO7T_SYSFS", empty.Path());
  PortHolding holding;
  holding.open = {{101, "minicom"}, {102, "gpsd"}, {103, "ModemManager"}};
  const auto hint = BusyGrabberHint("/dev/velbo7t-no-such-port", holding);
  ASSERT_TRUE(hint.has_value());
  EXPECT_NE(hint->find("gpsd"), std::string::npos) << *hint;
  EXPECT_EQ(hint->find("ModemManager"), std::string::npos) << *hint;

  holding.lockOwner = PortHolder{104, "ModemManager"};
  EXPECT_NE(BusyGrabberHint("/dev/velbo7t-no-such-port", holding)->find("ModemManager"),
            std::string::npos);
  EXPECT_FALSE(BusyGrabberHint("/dev/x", PortHolding{{{105, "minicom"}}, {}, {}}).has_value());
}

}  // namespace
