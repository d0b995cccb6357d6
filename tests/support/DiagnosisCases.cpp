/*
 * Holds one table of expectations and the check that compares three runs of the program with a row
 * of it. The text run must end its stderr with the diagnosis, the JSON run must carry the same
 * code and text, and the scan run must show the short form in its REASON column. An empty code
 * turns the first two checks round: no diagnosis may appear there.
 */
#include "DiagnosisCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "TextLines.h"

namespace {

// Shared by the two noise rows; SilentThenNoise appends what each speed showed, while its scan
// cell stays that of NoiseLine.
const char kNoise[] =
    "bytes came, but never shaped as this register's frames: another device on this port, or a "
    "register set to a speed other than 9600 or 57600 baud";
const char kCutShort[] =
    "a reply began and stopped: a loose connector, interference, or a cable longer than the 6 m "
    "the register allows";

}  // namespace

const std::vector<DiagnosisCase>& DiagnosisCases() {
  // A diagnosis does not follow from the exit code: UnknownFirmware has one and exits with 0.
  static const std::vector<DiagnosisCase> cases{
      // A loopback's echo passes every frame check (its size and checksum are right) and still
      // reads as a reply to another command in the reasons, as specified.
      {"EchoLine", 1, "echo",
       "the port sends back what the PC sends: a loopback plug, or a cable or adapter that joins "
       "lines 2 and 3",
       "echo: a loopback, or lines 2 and 3 joined"},
      {"SilentLine", 1, "silent",
       "nothing came back at either speed: is the register on and connected to this port "
       "(velbo7t-check --scan finds it on another), and is the cable straight (2-2, 3-3, 5-5)? A "
       "null-modem cable, which crosses 2 and 3, is silent too",
       "silent: no answer at 9600 or 57600 baud"},
      {"NoiseLine", 1, "noise", kNoise, "noise: no frames of this register"},
      // The attempts differ: one guess, then what each speed showed.
      {"SilentThenNoise", 1, "noise",
       std::string(kNoise) +
           " (at 9600 baud nothing came; at 57600 baud bytes came that are no frame)",
       "noise: no frames of this register"},
      {"CutAfter3", 1, "cut_short", kCutShort, "cut short: a reply began and stopped"},
      {"CutAfter1", 1, "cut_short", kCutShort, "cut short: a reply began and stopped"},
      {"OtherCommand", 1, "not_this_register",
       "well-formed frames came that are not this register's answers (another command or net "
       "number): another device of the same kind of protocol is on this port",
       "not this register: another device's frames"},
      {"OtherNet", 0, "", "", "-"},
      {"Only57600", 0, "", "", "-"},
      {"NoiseAt9600", 0, "", "", "-"},
      {"UnknownFirmware", 0, "unknown_firmware",
       "the register gave firmware version 3.05, which this tool does not know: its KKM number "
       "was read as for the oldest kind (table version 300)",
       "unknown firmware 3.05"},
  };
  return cases;
}

// GoogleTest finds this by argument lookup and names a failing case by its scenario instead of
// dumping the struct's bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* os) { *os << c.scenario; }

void ExpectDiagnosis(const DiagnosisCase& c, const ProgramRun& text, const ProgramRun& json,
                     const ProgramRun& scan) {
  EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
  const std::vector<std::string> err = Lines(text.err);
  if (c.code.empty()) {
    EXPECT_EQ(text.err.find("diagnosis:"), std::string::npos) << text.err;
  } else {
    // Leaves the function when stderr is empty, since back() needs at least one line.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "velbo7t-check: diagnosis: " + c.text) << text.err;  // after the reasons
  }

  // With exceptions off, bad JSON gives a discarded value, which is no object.
  const auto object = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(object.is_object()) << json.out;
  if (c.code.empty())
    EXPECT_FALSE(object.contains("diagnosis")) << object;
  else
    EXPECT_EQ(object["diagnosis"], (nlohmann::json{{"code", c.code}, {"text", c.text}})) << object;

  const std::vector<std::string> table = Lines(scan.out);
  ASSERT_GE(table.size(), 2u) << scan.out;  // the heading, the port's row, a note perhaps
  // The heading's offset marks where the cell starts in the row below, so the columns must line up
  // byte for byte.
  const std::size_t reason = table[0].find("REASON");
  ASSERT_NE(reason, std::string::npos) << scan.out;
  // substr throws past the end: with REASON at 40 and a row of 30 bytes, min gives 30 and so an
  // empty cell.
  EXPECT_EQ(table[1].substr(std::min(reason, table[1].size())), c.scan) << scan.out;
}
