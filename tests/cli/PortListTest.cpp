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
                                      "  Arduino Uno  serial 75830303934351E0A1B2  at 1-2",
                                      "/dev/ttyS0  serial  console",
                                      "/dev/ttyUSB0  ftdi_sio  0403:6001  FTDI  FT232R USB UART"
                                      "  serial A50285BI  at 1-1"}));
}

// With the /dev tree beside: each adapter's by-id and by-path links as udev made them, sorted;
// the PNP port has none. Text and JSON alike.
TEST_P(ListOnTree, StableNamesComeFromTheLinksUnderDevSerial) {
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixtures + "/" + GetParam());
  const ScopedEnv dev("VELBO7T_DEV", kFixtures + "/dev");
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  std::vector<json> expected = FixturePortList();
  expected[0]["by_id"] = {
      "/dev/serial/by-id/usb-Arduino__www.arduino.cc__Arduino_Uno_75830303934351E0A1B2-if00"};
  expected[0]["by_path"] = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0"};
  expected[2]["by_id"] = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
  expected[2]["by_path"] = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
                            "/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0-port0"};
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(json::parse(lines[i]), expected[i]);
  EXPECT_NE(lines[2].find(R"("serial":"A50285BI","location":"1-1","by_id":)"), std::string::npos)
      << lines[2];

  const ProgramRun text = RunCheckProgram({"--list"});
  EXPECT_EQ(Lines(text.out).at(2),
            "/dev/ttyUSB0  ftdi_sio  0403:6001  FTDI  FT232R USB UART  serial A50285BI  at 1-1"
            "  by-id /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
            "  by-path /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"
            "  by-path /dev/serial/by-path/pci-0000:00:14.0-usbv2-0:1:1.0-port0");
  EXPECT_EQ(Lines(text.out).at(1), "/dev/ttyS0  serial  console");
}

// A two-port adapter behind a hub: both ports at its place, each with its interface; the
// single-port adapters tell none.
TEST_P(ListOnTree, AMultiPortAdapterTellsEachPortsInterface) {
  TempDir dir;
  const std::string root = dir.File("sys");
  CopyFixture(kFixtures + "/" + GetParam(), root);
  AddUsbSerialAdapter(root, "1-3.2", {"ttyUSB1", "ttyUSB2"});
  const ScopedEnv sysfs("VELBO7T_SYSFS", root);
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<json> listed;
  for (const std::string& line : Lines(run.out)) listed.push_back(json::parse(line));
  ASSERT_EQ(listed.size(), 5u) << run.out;
  EXPECT_EQ(listed[3], (json{{"port", "/dev/ttyUSB1"},
                             {"vid", "0403"},
                             {"pid", "6010"},
                             {"location", "1-3.2"},
                             {"interface", 0}}));
  EXPECT_EQ(listed[4]["interface"], 1);
  EXPECT_FALSE(listed[2].contains("interface")) << listed[2];
  EXPECT_FALSE(listed[0].contains("interface")) << listed[0];

  const ProgramRun text = RunCheckProgram({"--list"});
  EXPECT_EQ(Lines(text.out).at(4), "/dev/ttyUSB2  0403:6010  at 1-3.2  interface 1");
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

// Only a link that leads to the port's own device node is its name: not one into another
// directory, nor a file, a loop or a link to a link's name. Absolute or relative alike.
TEST(PortList, OnlyLinksToTheDeviceNodeAreItsStableNames) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path dev = fs::path(dir.Path()) / "dev";
  const fs::path byId = dev / "serial" / "by-id";
  fs::create_directories(byId);
  fs::create_directories(dev / "serial" / "by-path");
  fs::create_symlink("../../ttyUSB0", byId / "usb-relative");
  fs::create_symlink(dev / "ttyUSB0", byId / "usb-absolute");
  fs::create_symlink("../../other/ttyUSB0", byId / "usb-other-directory");
  fs::create_symlink("../../../ttyUSB0", byId / "usb-above-the-root");
  fs::create_symlink("usb-loop", byId / "usb-loop");
  fs::create_symlink("usb-relative", byId / "usb-link-to-a-link");
  std::ofstream(byId / "usb-plain-file") << "../../ttyUSB0\n";
  fs::create_symlink("../../ttyUSB0/", dev / "serial" / "by-path" / "usb-trailing-slash");

  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixtures + "/linux-6.5");
  const ScopedEnv devices("VELBO7T_DEV", dev.string());
  const ProgramRun run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const json usb = json::parse(lines[2]);
  EXPECT_EQ(usb["by_id"],
            (json{"/dev/serial/by-id/usb-absolute", "/dev/serial/by-id/usb-relative"}));
  EXPECT_FALSE(usb.contains("by_path")) << lines[2];
  EXPECT_FALSE(json::parse(lines[0]).contains("by_id")) << lines[0];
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
