// --trace for the technician and --log for the register's event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "Headlines.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

// "[   12 ms] TX 00 06 …": the stamp, then what happened.
struct TraceLine {
  long ms;
  std::string what;
};

// Lines without a stamp are dropped, so a caller that must know there were none compares the count
// with Lines(err).
std::vector<TraceLine> TraceLines(const std::string& err) {
  static const std::regex stamped(R"(^\[ *(\d+) ms\] (.+)$)");
  std::vector<TraceLine> lines;
  for (const auto& line : Lines(err)) {
    std::smatch m;
    if (std::regex_match(line, m, stamped)) lines.push_back({std::stol(m[1]), m[2]});
  }
  return lines;
}

// Compares the whole text after the stamp: "RX 00" is not found in a line "RX 00 04".
bool Has(const std::vector<TraceLine>& lines, const std::string& what) {
  for (const auto& l : lines)
    if (l.what == what) return true;
  return false;
}

TEST(Trace, FailedLinkShowsBothSpeedsTheProbeAndTheReadErrors) {
  // The register answers at 19200 only, a speed the check does not try, so the probe meets silence
  // at 9600 and at 57600.
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({"--trace", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const auto all = Lines(run.err);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), kLinkFailedHeadline);  // the trace comes after the outcome

  const auto lines = TraceLines(run.err);
  // Six lines are a setup, a probe and a read error for each of the two speeds.
  ASSERT_GE(lines.size(), 6u) << run.err;
  EXPECT_EQ(lines.front().what, "setup 9600 baud");
  EXPECT_TRUE(Has(lines, "setup 57600 baud")) << run.err;
  EXPECT_TRUE(Has(lines, "TX 00 06 00 04 00 00 01 05")) << run.err;
  // The time read differs from run to run, so only its digits are matched. The 2 bytes wanted are
  // the frame start, of which none came.
  static const std::regex readError(
      R"(error EMiniCom code 1: CMiniCom::Read need read 2, has read 0, time read \d+)");
  int readErrors = 0;
  for (const auto& l : lines) readErrors += std::regex_match(l.what, readError) ? 1 : 0;
  EXPECT_EQ(readErrors, 2) << run.err;
  // Each read waits out its time-out: the stamps grow to about 400 ms.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].ms, lines[i - 1].ms);
  EXPECT_GE(lines.back().ms, 350);
  // A pseudo-terminal counts no line errors: the trace says nothing of them.
  for (const auto& l : lines) EXPECT_EQ(l.what.find("line errors"), std::string::npos) << l.what;
}

// In the frames below the second byte counts the bytes after it, and the last byte is the sum of
// those between: in the version reply 05 announces five bytes, and B4 + 03 + 02 = B9. Its 03 02 is
// the 3.02 printed on stdout.
TEST(Trace, IdentifiedRunShowsRequestsAndReplyFramesWithoutTouchingStdout) {
  sim::VirtualRegister reg(PlainRegister());
  const ProgramRun run = RunCheckProgram({"--trace", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Номер ККМ 12345678\nВерсия ККМ 3.02\n");
  const auto lines = TraceLines(run.err);
  // TraceLines skips what has no stamp, so equal counts mean that stderr held no headline or other
  // message.
  EXPECT_EQ(lines.size(), Lines(run.err).size()) << run.err;  // nothing but trace lines
  // One setup only: the register answered at the first speed, so the second was not tried.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const TraceLine& l) { return l.what.rfind("setup", 0) == 0; }),
            1);
  EXPECT_TRUE(Has(lines, "TX 00 06 00 04 00 00 01 05")) << run.err;  // the probe
  EXPECT_TRUE(Has(lines, "TX 00 03 00 34 34")) << run.err;           // the version query
  EXPECT_TRUE(Has(lines, "RX 00 05")) << run.err;                    // its frame start
  EXPECT_TRUE(Has(lines, "RX 00 B4 03 02 B9")) << run.err;           // and the rest
  EXPECT_TRUE(Has(lines, "TX 00 06 00 04 1A 5D 08 83")) << run.err;  // the number at 0x1A5D
  for (const auto& l : lines) EXPECT_EQ(l.what.rfind("error", 0), std::string::npos) << l.what;
}

TEST(Trace, ProtocolErrorsShowTheirCodeAndTextInTheOutputEncoding) {
  sim::RegisterConfig config = PlainRegister();
  // Answering at both speeds the check tries, the register spoils a reply at each, hence two
  // errors below. The fault's key 0x04 is the fourth byte of the probe, TX 00 06 00 04 and so on.
  config.speeds = {9600, 57600};
  config.faults[0x04] = sim::FaultSpec{sim::Fault::BadChecksum};
  sim::VirtualRegister reg(config);
  const std::string error = "error EVelbo code 2: CVelbo::getPacket: ERROR ks (Ошибка интерфейса)";

  const ProgramRun run = RunCheckProgram({"--trace", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = TraceLines(run.err);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const TraceLine& l) { return l.what == error; }),
            2)
      << run.err;

  // The same error line again, now looked for as Windows-1251 bytes in the raw stderr.
  const ProgramRun raw = RunCheckProgram({"--trace", "--encoding", "cp1251", reg.SlavePath()});
  EXPECT_NE(raw.err.find(Cp1251Of(error)), std::string::npos) << raw.err;
}

TEST(Trace, ACutOffReplyShowsTheBytesThatCame) {
  // Only the frame start and one more byte of each probe reply reach the line.
  sim::RegisterConfig config = PlainRegister();
  config.speeds = {9600, 57600};
  // Three bytes get through: the frame start 00 04, which announces four more, and the first of
  // those four. The trace therefore shows "RX 00 04", then "RX 00", then an error that wanted 4
  // and has 1.
  config.faults[0x04] = sim::FaultSpec{sim::Fault::Truncate, 0, 3};
  sim::VirtualRegister reg(config);
  const ProgramRun run = RunCheckProgram({"--trace", reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = TraceLines(run.err);
  EXPECT_TRUE(Has(lines, "RX 00 04")) << run.err;
  EXPECT_TRUE(Has(lines, "RX 00")) << run.err;
  static const std::regex shortRead(
      R"(error EMiniCom code 1: CMiniCom::Read need read 4, has read 1, time read \d+)");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const TraceLine& l) { return std::regex_match(l.what, shortRead); }),
            2)
      << run.err;
}

TEST(Trace, PortOutsideTheRangeIsExplained) {
  const ProgramRun run = RunCheckProgram({"--trace", "260"});
  EXPECT_EQ(run.exitCode, 2);
  bool explained = false;
  // Only stamped lines are searched, so the number appearing elsewhere on stderr would not satisfy
  // this.
  for (const auto& l : TraceLines(run.err))
    explained = explained || l.what.find("260") != std::string::npos;
  EXPECT_TRUE(explained) << run.err;
}

// "2026:12:15 9:5:3 DevNum=0, Code=2, Msg=…, DbgMsg =…", every byte as the register's log has it.
std::regex LogLine(const std::string& code, const std::string& msgUtf8, const std::string& dbg) {
  // Puts a backslash before each character that means something in a regex, so that the message is
  // matched literally: "a.b" becomes "a\.b" and no longer matches "axb".
  auto quote = [](const std::string& s) {
    return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  // Date and time parts are not padded, hence one or two digits. The message is converted to
  // Windows-1251 here but dbg is taken as given, so a caller with Russian text in dbg must convert
  // it first. The code goes in unescaped.
  return std::regex(R"(\d{4}:\d{1,2}:\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} DevNum=0, Code=)" + code +
                    ", Msg=" + quote(Cp1251Of(msgUtf8)) + ", DbgMsg =" + quote(dbg));
}

// "2026:12:15 9:5:3 Diagnosis=CODE, Text=…": the check's diagnosis after the device's records.
std::regex DiagnosisLogLine(const std::string& code) {
  // The wording of the text is left open, though it may not be empty; a test that cares about it
  // searches the line itself.
  return std::regex(R"(\d{4}:\d{1,2}:\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} Diagnosis=)" + code +
                    ", Text=.+");
}

TEST(EventLog, FailingLinkLogsEveryProtocolErrorInCp1251) {
  TempDir dir;
  const std::string log = dir.File("velbo.log");
  sim::RegisterConfig config = PlainRegister();
  config.speeds = {9600, 57600};
  config.faults[0x04] = sim::FaultSpec{sim::Fault::BadChecksum};  // every probe reply spoilt
  sim::VirtualRegister reg(config);

  const ProgramRun run = RunCheckProgram({"--log", log, reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = Lines(ReadWholeFile(log));
  ASSERT_EQ(lines.size(), 3u);  // one at each speed, then the diagnosis
  const auto expected = LogLine("2", "Ошибка интерфейса", "CVelbo::getPacket: ERROR ks");
  // The same error is logged once for 9600 and once for 57600; the log does not say which speed it
  // was.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(std::regex_match(lines[i], expected)) << lines[i];
  EXPECT_TRUE(std::regex_match(lines[2], DiagnosisLogLine("noise"))) << lines[2];
}

TEST(EventLog, IdentifiedRunLogsOnlyTheErrorsThatOccurred) {
  TempDir dir;
  sim::VirtualRegister clean(PlainRegister());
  const std::string cleanLog = dir.File("clean.log");
  EXPECT_EQ(RunCheckProgram({"--log", cleanLog, clean.SlavePath()}).exitCode, 0);
  // Either outcome passes: no file made at all, or one left empty.
  EXPECT_TRUE(!FileExists(cleanLog) || ReadWholeFile(cleanLog).empty());

  // Firmware 3.05 is unknown: the check takes it for 3 and the log keeps the reason.
  sim::VirtualRegister unknown(RegisterOf({3, 5}, 300, Bytes("30500300")));
  const std::string log = dir.File("unknown.log");
  // Gives the option as --log=FILE, where the runs above pass the file as a separate argument.
  const ProgramRun run = RunCheckProgram({"--log=" + log, unknown.SlavePath()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Номер ККМ 30500300\nВерсия ККМ 3\n");
  const auto lines = Lines(ReadWholeFile(log));
  ASSERT_EQ(lines.size(), 2u);
  // The debug text repeats the message, and is converted here because LogLine converts only the
  // message.
  EXPECT_TRUE(std::regex_match(
      lines[0], LogLine("7", "Неизвестная версия ПО ККМ", Cp1251Of("Неизвестная версия ПО ККМ"))))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], DiagnosisLogLine("unknown_firmware"))) << lines[1];
  // Stdout shows the version as 3, so the full 3.05 is looked for in the diagnosis.
  EXPECT_NE(lines[1].find("firmware version 3.05"), std::string::npos) << lines[1];
}

TEST(EventLog, WithoutTheOptionNothingIsWritten) {
  TempDir dir;
  sim::RegisterConfig config = PlainRegister();
  // The spoilt probe replies give the run errors that a log would hold; a run without errors could
  // pass with nothing to write.
  config.faults[0x04] = sim::FaultSpec{sim::Fault::BadChecksum};
  sim::VirtualRegister reg(config);
  // The device's own default log file would land in the current directory.
  const ProgramRun run = RunCheckProgram({reg.SlavePath()}, std::chrono::seconds(10), dir.Path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(FileExists(dir.File("Velbo7T.log")));
}

}  // namespace
