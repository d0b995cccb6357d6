// A port given by the name udev keeps for it (/dev/serial/by-id/…, /dev/serial/by-path/…): checked
// as under its kernel name, and its row shows both, the name given and the device it led to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "CheckProgram.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// `name` under dir/serial/KIND, leading to `device`, as udev makes it.
std::string StableLink(const TempDir& dir, const std::string& kind, const std::string& name,
                       const std::string& device) {
  const fs::path link = fs::path(dir.Path()) / "serial" / kind / name;
  fs::create_directories(link.parent_path());
  fs::create_symlink(device, link);
  return link.string();
}

TEST(StableName, TheCheckAndTheScanShowTheNameGivenAndTheDevice) {
  sim::VirtualRegister reg(PlainRegister());
  PtyLine silent;
  TempDir dir;
  const std::string byId =
      StableLink(dir, "by-id", "usb-FTDI_FT232R_A50285BI-if00-port0", reg.SlavePath());
  const std::string byPath =
      StableLink(dir, "by-path", "pci-0000:00:14.0-usb-0:1:1.0-port0", silent.Path());

  const ProgramRun found = RunCheckProgram({"--json", byId});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  const json object = json::parse(found.out);
  EXPECT_EQ(object["outcome"], "identified");
  EXPECT_EQ(object["port"], byId);
  EXPECT_EQ(object["device"], reg.SlavePath());
  EXPECT_EQ(object["kkm_number"], "12345678");

  // A failure's port line names both.
  const ProgramRun none = RunCheckProgram({byPath});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("velbo7t-check: port " + byPath + " (" + silent.Path() + ")\n"),
            std::string::npos)
      << none.err;

  const ProgramRun scan = RunCheckProgram({"--scan", byId, byPath});
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  const std::vector<std::string> lines = Lines(scan.out);
  ASSERT_EQ(lines.size(), 3u) << scan.out;
  const std::size_t outcome = lines[0].find("OUTCOME");
  EXPECT_EQ(lines[1].rfind(byId + " (" + reg.SlavePath() + ")  ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].compare(outcome, 22, "identified  12345678  "), 0) << lines[1];
  EXPECT_EQ(lines[2].rfind(byPath + " (" + silent.Path() + ")  no link", 0), 0u) << lines[2];

  const ProgramRun scanJson = RunCheckProgram({"--scan", "--json", byId});
  EXPECT_EQ(json::parse(scanJson.out)["device"], reg.SlavePath()) << scanJson.out;
}

// Any other link is shown as it stands, as before: only the stable names gain their device. A
// stable name whose adapter is gone is its own device, as the system says.
TEST(StableName, OtherLinksAndLinksLeadingNowhereShowOnlyTheirName) {
  sim::VirtualRegister reg(PlainRegister());
  TempDir dir;
  const std::string plain = dir.File("register");
  ASSERT_EQ(::symlink(reg.SlavePath().c_str(), plain.c_str()), 0);
  const json object = json::parse(RunCheckProgram({"--json", plain}).out);
  EXPECT_EQ(object["port"], plain);
  EXPECT_FALSE(object.contains("device")) << object;

  const std::string gone = StableLink(dir, "by-id", "usb-gone-if00-port0", "/dev/velbo7t-gone");
  const ProgramRun run = RunCheckProgram({"--json", gone});
  EXPECT_EQ(run.exitCode, 2);
  const json failed = json::parse(run.out);
  EXPECT_EQ(failed["port"], gone);
  EXPECT_FALSE(failed.contains("device")) << failed;
  EXPECT_EQ(failed["system_message"], "No such file or directory");
}

}  // namespace
