// --list on sysfs fixture trees laid out as the kernel lays them out, before Linux 6.5 and since
// (serial-base port and controller devices between a ttyS and its hardware). Nothing is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CheckProgram.h"
#include "EnvVar.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

using nlohmann::json;

const std::string kFixtures = VELBO_SYSFS_FIXTURES;

class ListOnTree : public ::testing::TestWithParam<const char*> {};

// The adapters with everything their USB device says, the PNP port with its driver and as the
// kernel's console, and none of the platform ttyS ports, virtual consoles or ptmx.
TEST_P(ListOnTree, JsonHasThePortsWithHardwareAndWhatTheSystemKnows) {
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixtures + "/" + GetParam());
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<json> expected = FixturePortList();

  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(json::parse(lines[i]), expected[i]);
  // The fields in the documented order.
  EXPECT_EQ(lines[0].rfind(R"({"port":"/dev/ttyACM0","driver":"cdc_acm","vid":"2341",)", 0), 0u);
}

TEST_P(ListOnTree, TextHasOneLineAPortStartingWithItsName) {
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixtures + "/" + GetParam());
  const ProgramRun run = RunCheckProgram({"--list"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"/dev/ttyACM0  cdc_acm  2341:0043  Arduino (www.arduino.cc)"
                                      "  Arduino Uno  serial 75830303934351E0A1B2",
                                      "/dev/ttyS0  serial  console",
                                      "/dev/ttyUSB0  ftdi_sio  0403:6001  FTDI  FT232R USB UART"
                                      "  serial A50285BI"}));
}

INSTANTIATE_TEST_SUITE_P(PortList, ListOnTree, ::testing::Values("linux-6.1", "linux-6.5"));

// Trees with only the given ttys (SysfsTree.h), so that order and skipping can be seen alone.
TEST(PortList, OrdersByNameThenNumberAndSkipsOnlyPlatformTtyS) {
  TempDir tree;
  AddTty(tree.Path(), "ttyS10", "pnp");
  AddTty(tree.Path(), "ttyS2", "pnp");
  AddTty(tree.Path(), "ttyS3", "platform");
  AddTty(tree.Path(), "ttyAMA0", "platform");  // a board's own UART: real hardware
  AddTty(tree.Path(), "ttyACM1", "usb");
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ProgramRun run = RunCheckProgram({"--list"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyAMA0", "/dev/ttyS2",
                                                      "/dev/ttyS10"}));
}

// A maker's name in Latin-1, as cheap adapters have: valid JSON all the same, the byte replaced.
TEST(PortList, TextThatIsNotUtf8StaysValidJson) {
  namespace fs = std::filesystem;
  TempDir tree;
  AddTty(tree.Path(), "ttyACM3", "usb");
  const fs::path usb = fs::path(tree.Path()) / "devices";  // the interface's parent
  std::ofstream(usb / "idVendor") << "1a86\n";
  std::ofstream(usb / "idProduct") << "7523\n";
  std::ofstream(usb / "manufacturer") << "Soci\xE9t\xE9\n";
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(json::accept(run.out)) << run.out;
  EXPECT_EQ(json::parse(run.out), (json{{"port", "/dev/ttyACM3"},
                                        {"vid", "1a86"},
                                        {"pid", "7523"},
                                        {"manufacturer", "Soci\uFFFDt\uFFFD"}}));
}

TEST(PortList, NoPortsIsNoErrorButSaysSo) {
  TempDir empty;
  for (const bool asJson : {false, true}) {
    const ScopedEnv sysfs("VELBO7T_SYSFS", empty.Path());
    const ProgramRun run = RunCheckProgram(asJson ? std::vector<std::string>{"--list", "--json"}
                                                  : std::vector<std::string>{"--list"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "velbo7t-check: no serial ports found\n");
  }
}

}  // namespace
