// Odd sysfs entries, made at test time in copies of the fixture trees: a link loop, a dangling
// link, a FIFO, a link to /dev/zero, an endless file. Each costs its own field or entry, never the
// list, the scan or the single check's outcome, and nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "CheckProgram.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFixtures = VELBO_SYSFS_FIXTURES;
// Every run here ends in well under a second; a hang is caught long before the child is killed.
constexpr auto kBound = std::chrono::milliseconds(3000);

// In the linux-6.5 tree: the FTDI adapter's USB device, the CDC-ACM interface and the FTDI tty's
// device link.
const char kUsb[] = "devices/pci0000:00/0000:00:14.0/usb1/1-1";
const char kAcmInterface[] = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
const char kUsbTtyDevice[] =
    "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0/device";

void Replace(const fs::path& path, const std::function<void(const fs::path&)>& make) {
  fs::remove(path);
  make(path);
}
void Fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }
void Loop(const fs::path& p) { fs::create_symlink(p.filename(), p); }
void ToZero(const fs::path& p) { fs::create_symlink("/dev/zero", p); }
void Huge(const fs::path& p) {
  std::ofstream(p) << "x";
  fs::resize_file(p, std::uintmax_t(1) << 30);  // 1 GiB, sparse
}
void LongLine(const fs::path& p) { std::ofstream(p) << std::string(5000, 'A') << "\n"; }

struct HostileCase {
  const char* name;
  std::function<void(const fs::path& root)> spoil;
  std::function<void(std::vector<json>& expected)> effect;  // on FixturePortList()
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileEntry : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileEntry, CostsOnlyItsOwnFieldOrEntry) {
  TempDir dir;
  const fs::path root = fs::path(dir.Path()) / "sys";
  CopyFixture(kFixtures + "/linux-6.5", root.string());
  GetParam().spoil(root);
  std::vector<json> expected = FixturePortList();
  GetParam().effect(expected);

  const ScopedEnv sysfs("VELBO7T_SYSFS", root.string());
  const ProgramRun run = RunCheckProgram({"--list", "--json"}, kBound);
  ASSERT_FALSE(run.timedOut) << "--list hung";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<json> listed;
  for (const std::string& line : Lines(run.out)) listed.push_back(json::parse(line));
  EXPECT_EQ(listed, expected);
}

const auto kUsbEntry = [](std::vector<json>& e) -> json& { return e[2]; };

INSTANTIATE_TEST_SUITE_P(
    Sysfs, HostileEntry,
    ::testing::Values(
        HostileCase{"loop_as_a_tty_entry", [](const fs::path& r) { Loop(r / "class/tty/ttyLOOP"); },
                    [](std::vector<json>&) {}},
        HostileCase{"dangling_tty_entry",
                    [](const fs::path& r) {
                      fs::create_symlink("../../devices/gone/tty/ttyGONE", r / "class/tty/ttyGONE");
                    },
                    [](std::vector<json>&) {}},
        HostileCase{"loop_as_the_device_link",
                    [](const fs::path& r) { Replace(r / kUsbTtyDevice, Loop); },
                    [](std::vector<json>& e) { e.pop_back(); }},
        HostileCase{"loop_as_idVendor",
                    [](const fs::path& r) { Replace(r / kUsb / "idVendor", Loop); },
                    [](std::vector<json>& e) {
                      e[2] = {{"port", "/dev/ttyUSB0"}, {"driver", "ftdi_sio"}};
                    }},
        // An ACM interface is looked at for idVendor before its USB device is.
        HostileCase{"loop_as_idVendor_beside_an_interface",
                    [](const fs::path& r) { Loop(r / kAcmInterface / "idVendor"); },
                    [](std::vector<json>&) {}},
        HostileCase{"fifo_as_manufacturer",
                    [](const fs::path& r) { Replace(r / kUsb / "manufacturer", Fifo); },
                    [](std::vector<json>& e) { kUsbEntry(e).erase("manufacturer"); }},
        HostileCase{"dev_zero_as_product",
                    [](const fs::path& r) { Replace(r / kUsb / "product", ToZero); },
                    [](std::vector<json>& e) { kUsbEntry(e).erase("product"); }},
        HostileCase{"one_gigabyte_serial",
                    [](const fs::path& r) { Replace(r / kUsb / "serial", Huge); },
                    [](std::vector<json>& e) { kUsbEntry(e).erase("serial"); }},
        HostileCase{"serial_longer_than_a_page",
                    [](const fs::path& r) { Replace(r / kUsb / "serial", LongLine); },
                    [](std::vector<json>& e) { kUsbEntry(e).erase("serial"); }},
        HostileCase{"directory_as_idProduct",
                    [](const fs::path& r) {
                      Replace(r / kUsb / "idProduct",
                              [](const fs::path& p) { fs::create_directory(p); });
                    },
                    [](std::vector<json>& e) { kUsbEntry(e).erase("pid"); }},
        HostileCase{
            "fifo_as_the_console_list",
            [](const fs::path& r) { Replace(r / "devices/virtual/tty/console/active", Fifo); },
            [](std::vector<json>& e) { e[1].erase("console"); }}),
    [](const auto& test) { return std::string(test.param.name); });

// All of them at once around a port no host has: the list, a scan of every port and the single
// check's "ports present" hint all answer, in time, with what is left.
TEST(Sysfs, EveryHostileEntryAtOnceLeavesTheListTheScanAndTheCheckWhole) {
  TempDir dir;
  const std::string root = dir.File("sys");
  const fs::path usb = AddTty(root, "ttyUSB97", "usb");
  std::ofstream(usb / "idVendor") << "0403\n";
  Fifo(usb / "idProduct");
  ToZero(usb / "manufacturer");
  Huge(usb / "product");
  Loop(usb / "serial");
  Loop(fs::path(root) / "class/tty/ttyLOOP");
  fs::create_symlink("../../devices/gone/tty/ttyGONE", fs::path(root) / "class/tty/ttyGONE");
  SetConsoles(root, "ttyUSB97");
  Replace(fs::path(root) / "devices/virtual/tty/console/active", Fifo);
  ASSERT_FALSE(fs::exists("/dev/ttyUSB97"));
  const ScopedEnv sysfs("VELBO7T_SYSFS", root);

  const ProgramRun list = RunCheckProgram({"--list", "--json"}, kBound);
  ASSERT_FALSE(list.timedOut);
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(json::parse(list.out), (json{{"port", "/dev/ttyUSB97"}, {"vid", "0403"}}));

  const ProgramRun scan = RunCheckProgram({"--scan", "--json"}, kBound);
  ASSERT_FALSE(scan.timedOut);
  EXPECT_EQ(scan.exitCode, 2);
  ASSERT_EQ(Lines(scan.out).size(), 1u) << scan.out;
  EXPECT_EQ(json::parse(scan.out)["outcome"], "open_failed");

  const ProgramRun check = RunCheckProgram({"/dev/velbo7t-no-such-port"}, kBound);
  ASSERT_FALSE(check.timedOut);
  EXPECT_EQ(check.exitCode, 2);
  const std::vector<std::string> err = Lines(check.err);
  ASSERT_EQ(err.size(), 4u) << check.err;
  EXPECT_EQ(err[0], kOpenFailedHeadline);
  EXPECT_EQ(err[3], "velbo7t-check: hint: the ports present: /dev/ttyUSB97 (velbo7t-check --list)");
}

}  // namespace
