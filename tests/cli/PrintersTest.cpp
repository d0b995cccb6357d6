// What the program prints, built by the library from outcomes made here: the JSON object, the
// reasons after a failure, the scan's table, the trace lines and the exit codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Cp1251Reference.h"
#include "ExitCode.h"
#include "Headlines.h"
#include "JsonKeys.h"
#include "JsonLine.h"
#include "JsonOutput.h"
#include "MetricsFile.h"
#include "OpenHints.h"
#include "OutcomePrinter.h"
#include "ReasonText.h"
#include "Scan.h"
#include "ScanTable.h"
#include "TracePrinter.h"
#include "winapi.h"

namespace {

const OutputEncoding& Utf8Output() {
  static const OutputEncoding utf8(text::Utf8Charset());
  return utf8;
}

using Lines = std::vector<std::string>;

LinkCheckOutcome Identified(std::string port, std::string number, int table, int baud) {
  LinkCheckOutcome o;
  o.kind = LinkCheckOutcome::Identified;
  o.port = std::move(port);
  o.number = std::move(number);
  o.tableVersion = table;
  o.versionText = VersionText(table);
  o.text = ResultText(o.number, table);
  o.baud = baud;
  return o;
}

// An attempt that failed as the check tells one: its words, and their English.
LinkAttempt Failed(int baud, Sentence words, std::string systemText = {}, std::uint32_t error = 0) {
  LinkAttempt attempt;
  attempt.baud = baud;
  attempt.why = FailureWords{std::move(words), std::move(systemText)};
  attempt.error = English(attempt.why);
  attempt.systemError = error;
  return attempt;
}

LinkCheckOutcome LinkFailed(std::string port, std::vector<LinkAttempt> attempts) {
  LinkCheckOutcome o;
  o.kind = LinkCheckOutcome::LinkFailed;
  o.port = std::move(port);
  o.text = Cp1251Of(kLinkFailedHeadline);
  o.attempts = std::move(attempts);
  std::vector<AttemptFinding> findings;
  for (const LinkAttempt& attempt : o.attempts) findings.push_back(attempt.finding);
  o.diagnosis = Diagnose(findings);
  return o;
}

LinkCheckOutcome OpenFailed(std::string port, std::uint32_t error, std::string message) {
  LinkCheckOutcome o;
  o.kind = LinkCheckOutcome::OpenFailed;
  o.port = port;
  o.device = std::move(port);
  o.text = Cp1251Of(kOpenFailedHeadline);
  o.systemError = error;
  o.systemMessage = std::move(message);
  return o;
}

LinkCheckOutcome Assumed() {
  LinkCheckOutcome o = Identified("/dev/pts/4", "30000300", 300, 9600);
  o.versionAssumed = true;
  o.versionWhy.words = Sentence("a reply to another command");
  o.versionError = English(o.versionWhy);
  return o;
}

// A checked port's row.
ScanRow Row(LinkCheckOutcome outcome) {
  ScanRow row;
  row.outcome = std::move(outcome);
  return row;
}

// A port a scan left alone, as the scan makes its row.
ScanRow Skipped(std::string port) {
  ScanRow row;
  row.outcome.kind = LinkCheckOutcome::OpenFailed;
  row.outcome.port = std::move(port);
  row.skipped = "the system console";
  return row;
}

// What each attempt showed is left as another error: the printers' diagnosis is the reasons'.
const std::vector<LinkAttempt> kTwoFailures{
    Failed(9600, Sentence("no answer within {1} ms", {"200"})),
    Failed(57600, Sentence("the device went away"), "I/O error", EIO)};

TEST(OutcomeObject, EachOutcomeHasItsKeysInTheirOrder) {
  const struct {
    const char* name;
    LinkCheckOutcome outcome;
    Lines keys;
  } cases[] = {
      {"identified", Identified("3", "12345678", 302, 9600), kIdentifiedKeys},
      {"assumed version", Assumed(), Then(kIdentifiedKeys, "version_error")},
      {"link failed", LinkFailed("/dev/ttyUSB0", kTwoFailures), kLinkFailedKeys},
      {"open failed", OpenFailed("/dev/ttyS9", ENOENT, "No such file or directory"),
       kOpenFailedKeys},
      {"name not UTF-8", OpenFailed("/dev/tty\xff", ENOENT, "No such file or directory"),
       Then(kOpenFailedKeys, "port_hex")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysOf(OutcomeObject(Row(c.outcome))), c.keys);
  }
}

TEST(OutcomeObject, ValuesAreUtf8AndTheNumbersBytesAreInHex) {
  const auto identified = OutcomeObject(Row(Identified("COM3",
                                                       std::string("12\0"
                                                                   "45",
                                                                   5),
                                                       400, 57600)));
  EXPECT_EQ(identified["outcome"], "identified");
  EXPECT_EQ(identified["kkm_number"], std::string("12\0"
                                                  "45",
                                                  5));
  EXPECT_EQ(identified["kkm_number_hex"], "3132003435");
  EXPECT_EQ(identified["table_version"], 400);
  EXPECT_EQ(identified["version"], "4");
  EXPECT_EQ(identified["baud"], 57600);
  EXPECT_EQ(identified["message"], std::string("Номер ККМ 12") + '\0' + "45\nВерсия ККМ 4");

  const auto failed = OutcomeObject(Row(LinkFailed("/dev/ttyUSB0", kTwoFailures)));
  EXPECT_EQ(failed["outcome"], "link_failed");
  EXPECT_EQ(failed["message"], kLinkFailedHeadline);
  EXPECT_EQ(failed["attempts"],
            nlohmann::ordered_json::parse(
                R"j([{"baud":9600,"error":"no answer within 200 ms","system_error":0},)j"
                R"j({"baud":57600,"error":"the device went away (I/O error)","system_error":)j" +
                std::to_string(EIO) + "}]"));

  const auto closed = OutcomeObject(Row(OpenFailed("/dev/tty\xff", ENOENT, "No such file")));
  EXPECT_EQ(closed["outcome"], "open_failed");
  EXPECT_EQ(closed["system_error"], ENOENT);
  EXPECT_EQ(closed["system_message"], "No such file");
  EXPECT_EQ(closed["port_hex"], "2f6465762f747479ff");
}

TEST(OutcomeJson, OneLineThatParsesBackEvenForANameThatIsNotUtf8) {
  for (const LinkCheckOutcome& o :
       {Identified("3", "12345678", 302, 9600), Assumed(), LinkFailed("/dev/ttyUSB0", kTwoFailures),
        OpenFailed("/dev/tty\xff", ENOENT, "x")}) {
    const std::string line = OutcomeJson(Row(o));
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const auto parsed = nlohmann::ordered_json::parse(line);
    EXPECT_EQ(KeysOf(parsed), KeysOf(OutcomeObject(Row(o))));
  }
  EXPECT_EQ(
      nlohmann::json::parse(OutcomeJson(Row(OpenFailed("/dev/tty\xff", ENOENT, "x"))))["port"],
      "/dev/tty\xef\xbf\xbd");  // the replacement character
}

TEST(ReasonLines, WhyEachOutcomeEndedAsItDid) {
  const struct {
    const char* name;
    LinkCheckOutcome outcome;
    Lines lines;
  } cases[] = {
      {"identified", Identified("3", "12345678", 302, 9600), {}},
      {"assumed version",
       Assumed(),
       {"version 3 is assumed: the version query met a reply to another command"}},
      {"link failed",
       LinkFailed("/dev/ttyUSB0", kTwoFailures),
       {"at 9600 baud: no answer within 200 ms", "at 57600 baud: the device went away (I/O error)",
        "diagnosis: the reasons above say what the check met"}},
      {"open failed, no system error",
       OpenFailed("COM300", 0, "no port has that number"),
       {"COM300: no port has that number"}},
      {"open failed, no rights, device gone",
       OpenFailed("/dev/velbo7t-no-such-device", EACCES, "Permission denied"),
       {"/dev/velbo7t-no-such-device: Permission denied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReasonLines(Row(c.outcome)), c.lines);
  }
}

// Who holds a busy port is found once, when its outcome is made, and the printers print what was
// found: the JSON's busy and the table name the lock file's owner first, the hints name everyone.
// None of these processes exists, so a printer that looked for itself would find nobody.
TEST(BusyPort, ThePrintersShowTheHoldersFoundWithTheOutcome) {
  const std::string device = "/dev/velbo7t-held";
  const std::string inUse = device + " is in use by another program: ";
  const PortHolder cu{7001, "cu"};
  const PortHolder minicom{7002, "minicom"};
  const PortHolder picocom{7003, "picocom"};
  const std::string lock = "/var/lock/LCK..velbo7t-held";
  const struct {
    const char* name;
    PortHolding holding;
    std::optional<PortHolder> named;  // in the JSON's busy and the table's reason
    Lines hints;
  } cases[] = {
      {"a lock owner and another program with it open",
       {{minicom, picocom}, cu, lock},
       cu,
       {"hint: " + inUse + "process 7002 (minicom) has it open",
        "hint: " + inUse + "process 7003 (picocom) has it open",
        "hint: " + inUse + "process 7001 (cu) holds its lock file " + lock}},
      {"the lock owner has it open too",
       {{minicom, cu}, cu, lock},
       cu,
       {"hint: " + inUse + "process 7002 (minicom) has it open",
        "hint: " + inUse + "process 7001 (cu) has it open"}},
      {"programs with it open, no lock",
       {{picocom, minicom}, std::nullopt, ""},
       picocom,
       {"hint: " + inUse + "process 7003 (picocom) has it open",
        "hint: " + inUse + "process 7002 (minicom) has it open"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRow row = Row(OpenFailed(device, EBUSY, "Device or resource busy"));
    row.busy = c.holding;
    row.hints = OpenFailureHints(row.outcome, row.busy);

    const auto object = OutcomeObject(row);
    EXPECT_EQ(KeysOf(object), Then(kOpenFailedKeys, "busy"));
    EXPECT_EQ(object["busy"]["pid"], c.named->pid);
    EXPECT_EQ(object["busy"]["name"], c.named->name);
    EXPECT_EQ(ScanTable({row}, Utf8Output()),
              "PORT               OUTCOME      KKM NUMBER  VERSION  BAUD  REASON\n"
              "/dev/velbo7t-held  cannot open  -           -        -     in use by another "
              "program: process " +
                  std::to_string(c.named->pid) + " (" + c.named->name + ")\n");
    Lines reasons{device + ": Device or resource busy"};
    reasons.insert(reasons.end(), c.hints.begin(), c.hints.end());
    EXPECT_EQ(ReasonLines(row), reasons);
  }

  // Nobody found (Windows never tells): no one is named, the system's words stand.
  ScanRow unknown = Row(OpenFailed(device, EBUSY, "Device or resource busy"));
  unknown.busy = PortHolding{};
  EXPECT_FALSE(OutcomeObject(unknown).contains("busy"));
  EXPECT_NE(ScanTable({unknown}, Utf8Output()).find("  Device or resource busy\n"),
            std::string::npos);
}

// A port that hundreds of processes hold names a few of them and counts the rest, in the text and
// the JSON alike.
TEST(BusyPort, ManyHoldersAreNamedAFewAndCounted) {
  const std::string device = "/dev/velbo7t-held";
  PortHolding holding;
  for (long pid = 1; pid <= 300; ++pid) holding.open.push_back({10000 + pid, "minicom"});
  ScanRow row = Row(OpenFailed(device, EBUSY, "Device or resource busy"));
  row.busy = holding;
  row.hints = OpenFailureHints(row.outcome, row.busy);
  ASSERT_EQ(row.hints.size(), 6u);
  EXPECT_EQ(row.hints[4],
            device + " is in use by another program: process 10005 (minicom) has it open");
  EXPECT_EQ(row.hints[5], "and 295 more processes have it open");
  EXPECT_EQ(OutcomeObject(row)["hints"], nlohmann::ordered_json(row.hints));
  EXPECT_EQ(ReasonLines(row).back(), "hint: and 295 more processes have it open");

  holding.open.resize(6);
  row.hints = OpenFailureHints(row.outcome, holding);
  EXPECT_EQ(row.hints.back(), "and 1 more process has it open");
}

TEST(ExitCodes, TheSingleCheckAndTheScan) {
  EXPECT_EQ(exitcode::Of(LinkCheckOutcome::Identified), 0);
  EXPECT_EQ(exitcode::Of(LinkCheckOutcome::LinkFailed), 1);
  EXPECT_EQ(exitcode::Of(LinkCheckOutcome::OpenFailed), 2);

  const ScanRow found{Identified("1", "1", 302, 9600), "", ""};
  const ScanRow silent{LinkFailed("2", {}), "", ""};
  const ScanRow closed{OpenFailed("3", ENOENT, "x"), "", ""};
  const ScanRow console = Skipped("/dev/ttyS0");
  const struct {
    std::vector<ScanRow> rows;
    int code;
  } cases[] = {
      {{closed, silent, found}, 0},
      {{found}, 0},
      {{closed, silent}, 1},
      {{silent}, 1},
      {{closed}, 2},
      {{}, 2},
      {{console}, 2},  // a port left alone counts as not opened
      {{console, silent}, 1},
      {{console, found}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(exitcode::OfScan(c.rows), c.code) << c.rows.size();
}

TEST(ScanTable, ColumnsAsWideAsTheirWidestCellTwoBlanksApart) {
  const std::vector<ScanRow> rows{
      {LinkFailed("/dev/ttyS1", kTwoFailures), "", ""},
      {Identified("/dev/ttyUSB0", "12345678", 302, 57600), "", ""},
      {OpenFailed("7", ENOENT, "No such file or directory"), "", ""},
      Skipped("/dev/ttyS0"),
  };
  EXPECT_EQ(ScanTable(rows, Utf8Output()),
            "PORT          OUTCOME      KKM NUMBER  VERSION  BAUD   REASON\n"
            "/dev/ttyS1    no link      -           -        -      no answer within 200 ms\n"
            "/dev/ttyUSB0  identified   12345678    3.02     57600  -\n"
            "7             cannot open  -           -        -      No such file or directory\n"
            "/dev/ttyS0    skipped      -           -        -      the system console\n");
  EXPECT_EQ(ScanTable({}, Utf8Output()), "PORT  OUTCOME  KKM NUMBER  VERSION  BAUD  REASON\n");
}

// The single check says on stderr that a version is assumed; the table marks it and says below.
TEST(ScanTable, AnAssumedVersionIsMarkedAndExplainedBelow) {
  const std::vector<ScanRow> rows{{Assumed(), "", ""},
                                  {Identified("/dev/pts/5", "12345678", 302, 9600), "", ""}};
  EXPECT_EQ(ScanTable(rows, Utf8Output()),
            "PORT        OUTCOME     KKM NUMBER  VERSION  BAUD  REASON\n"
            "/dev/pts/4  identified  30000300    3*       9600  -\n"
            "/dev/pts/5  identified  12345678    3.02     9600  -\n"
            "* assumed: the register did not tell its version (its version query failed), and "
            "table version 300 is taken\n");
}

// What comes from outside is escaped in its cell, and the columns are measured after it: a line
// feed in a name or a number cannot start a row, an escape sequence cannot reach the terminal.
TEST(ScanTable, CellsFromOutsideAreEscapedAndMeasuredAsShown) {
  const std::vector<ScanRow> rows{
      {Identified("/tmp/a\nb", "1\x1b[2J\x07" + Cp1251Of("К"), 302, 9600), "", ""},
      {OpenFailed("/tmp/\xff\x9b", ENOENT, "No such file"), "", ""},
  };
  EXPECT_EQ(ScanTable(rows, Utf8Output()),
            "PORT           OUTCOME      KKM NUMBER     VERSION  BAUD  REASON\n"
            "/tmp/a\\x0Ab    identified   1\\x1B[2J\\x07К  3.02     9600  -\n"
            "/tmp/\\xFF\\x9B  cannot open  -              -        -     No such file\n");
}

TEST(ScanTable, ANumberIsAsWideAsItsBytesWhateverItsEncodingMakesOfThem) {
  // Eleven Windows-1251 bytes, two of them letters that take two bytes each in UTF-8.
  const std::string number = Cp1251Of("КК345678901");
  const std::vector<ScanRow> rows{{Identified("1", number, 302, 9600), "", ""}};
  const std::string table = ScanTable(rows, Utf8Output());
  EXPECT_EQ(table,
            "PORT  OUTCOME     KKM NUMBER   VERSION  BAUD  REASON\n"
            "1     identified  КК345678901  3.02     9600  -\n");
  const OutputEncoding cp1251(text::Cp1251Charset());
  EXPECT_EQ(cp1251.Bytes(ScanTable(rows, cp1251)),
            "PORT  OUTCOME     KKM NUMBER   VERSION  BAUD  REASON\n"
            "1     identified  " +
                number + "  3.02     9600  -\n");
}

// The trace's lines without their time stamps; each line must have one and end in a line feed.
Lines Unstamped(const std::string& text) {
  const std::regex stamp(R"(\[ *[0-9]+ ms\] )");
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp) && m.position(0) == 0) << line;
    lines.push_back(m.suffix());
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line feed";
  return lines;
}

TEST(TracePrinter, OneStampedLineForEachSetupFrameErrorAndNote) {
  TracePrinter trace;
  const std::uint8_t probe[] = {0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x01, 0x05};
  trace.OnSetupPort(9600);
  trace.OnFrame(true, probe, sizeof probe);
  trace.OnFrame(false, nullptr, 0);
  trace.OnError("EMiniCom", 1, "CMiniCom::Read need read 2, has read 0, time read 200");
  trace.OnError("EMiniCom", 4, "Inappropriate ioctl\r\nfor device\r\n");
  // The check hands every text over in UTF-8, the register's Windows-1251 words made so already.
  trace.OnError("EVelbo", 7, "Неизвестная версия ПО ККМ");
  trace.OnNote("port \x1b[2J");
  trace.OnLineErrors(9600, 0);
  trace.OnLineErrors(57600, CE_BREAK);
  trace.OnLineErrors(57600, CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK);
  const Lines expected{
      "setup 9600 baud",
      "TX 00 06 00 04 00 00 01 05",
      "RX (nothing)",
      "error EMiniCom code 1: CMiniCom::Read need read 2, has read 0, time read 200",
      "error EMiniCom code 4: Inappropriate ioctl  for device",
      "error EVelbo code 7: Неизвестная версия ПО ККМ",
      "port \\x1B[2J",
      "line errors at 9600 baud: none",
      "line errors at 57600 baud: break",
      "line errors at 57600 baud: break, framing, parity, overrun, input buffer overrun",
  };
  EXPECT_EQ(Unstamped(trace.Take()), expected);
  EXPECT_EQ(trace.Take(), "") << "taken lines are forgotten";
}

TEST(TracePrinter, ALineRepeatedIsCountedAndTheTraceKeepsALimit) {
  // A device server may send a Telnet command millions of times: each is a note.
  TracePrinter trace;
  for (int i = 0; i < 1000; ++i) trace.OnNote("telnet: received NOP");
  trace.OnNote("rfc2217: answer PURGE-DATA 3");
  trace.OnNote("telnet: received NOP");
  trace.OnNote("telnet: received NOP");
  EXPECT_EQ(Unstamped(trace.Take()), (Lines{"telnet: received NOP", "... 999 more of the same",
                                            "rfc2217: answer PURGE-DATA 3", "telnet: received NOP",
                                            "... 1 more of the same"}));

  // Lines that differ each time: the trace stops at its limit and says how many it left out.
  const int notes = 100000;
  for (int i = 0; i < notes; ++i)
    trace.OnNote("rfc2217: received NOTIFY-MODEMSTATE " + std::to_string(i));
  const std::string text = trace.Take();
  EXPECT_LT(text.size(), 300u * 1024);
  const Lines lines = Unstamped(text);
  ASSERT_GT(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "rfc2217: received NOTIFY-MODEMSTATE 0");
  EXPECT_EQ(lines[lines.size() - 2],
            "rfc2217: received NOTIFY-MODEMSTATE " + std::to_string(lines.size() - 2));
  EXPECT_EQ(lines.back(), "... " + std::to_string(notes - (lines.size() - 1)) +
                              " more lines left out: the trace keeps at most 256 KiB");
}

// --metrics: the text node_exporter reads, from rows made here with a known time.
ScanRow Timed(LinkCheckOutcome outcome, double seconds = 0.25) {
  ScanRow row = Row(std::move(outcome));
  row.took = std::chrono::duration<double>(seconds);
  row.ended = std::chrono::system_clock::time_point(std::chrono::seconds(1797000000));
  return row;
}

// The lines of `text` that are samples of `family` (its name and a label set).
Lines SamplesOf(const std::string& text, const std::string& family) {
  Lines samples;
  for (const std::string& line : SplitLines(text))
    if (line.compare(0, family.size() + 1, family + "{") == 0) samples.push_back(line);
  return samples;
}

TEST(MetricsText, EachFamilyOnceWithItsHelpAndTypeThenOneSampleAPort) {
  ScanRow busy = Timed(OpenFailed("/dev/ttyS4", EBUSY, "Device or resource busy"), 0.001);
  busy.busy = PortHolding{{PortHolder{812, "kkm-pos"}}, std::nullopt, ""};
  ScanRow silent = Timed(LinkFailed("/dev/ttyUSB0", kTwoFailures), 0.4);
  silent.outcome.diagnosis.code = DiagnosisCode::Silent;
  const std::string text = MetricsText({Timed(Identified("/dev/pts/3", "12345678", 302, 9600)),
                                        silent, busy, Skipped("/dev/ttyS0")});
  EXPECT_EQ(text,
            "# HELP velbo7t_register_up Whether a Velbo-7T register was identified on the port "
            "(1) or not (0).\n"
            "# TYPE velbo7t_register_up gauge\n"
            "velbo7t_register_up{port=\"/dev/pts/3\"} 1\n"
            "velbo7t_register_up{port=\"/dev/ttyUSB0\"} 0\n"
            "velbo7t_register_up{port=\"/dev/ttyS4\"} 0\n"
            "# HELP velbo7t_register_info The register identified on the port: its KKM number "
            "and firmware version.\n"
            "# TYPE velbo7t_register_info gauge\n"
            "velbo7t_register_info{port=\"/dev/pts/3\",kkm_number=\"12345678\",version=\"3.02\"} "
            "1\n"
            "# HELP velbo7t_check_info The check's outcome on the port, its diagnosis code and a "
            "busy port's holder.\n"
            "# TYPE velbo7t_check_info gauge\n"
            "velbo7t_check_info{port=\"/dev/pts/3\",outcome=\"identified\",diagnosis=\"\"} 1\n"
            "velbo7t_check_info{port=\"/dev/ttyUSB0\",outcome=\"link_failed\","
            "diagnosis=\"silent\"} 1\n"
            "velbo7t_check_info{port=\"/dev/ttyS4\",outcome=\"open_failed\",diagnosis=\"\","
            "holder=\"kkm-pos\"} 1\n"
            "# HELP velbo7t_check_duration_seconds How long the check of the port took, in "
            "seconds.\n"
            "# TYPE velbo7t_check_duration_seconds gauge\n"
            "velbo7t_check_duration_seconds{port=\"/dev/pts/3\"} 0.250000\n"
            "velbo7t_check_duration_seconds{port=\"/dev/ttyUSB0\"} 0.400000\n"
            "velbo7t_check_duration_seconds{port=\"/dev/ttyS4\"} 0.001000\n"
            "# HELP velbo7t_check_timestamp_seconds When the check of the port ended, in seconds "
            "since 1970.\n"
            "# TYPE velbo7t_check_timestamp_seconds gauge\n"
            "velbo7t_check_timestamp_seconds{port=\"/dev/pts/3\"} 1797000000.000000\n"
            "velbo7t_check_timestamp_seconds{port=\"/dev/ttyUSB0\"} 1797000000.000000\n"
            "velbo7t_check_timestamp_seconds{port=\"/dev/ttyS4\"} 1797000000.000000\n");
  // Nothing checked, nothing to say: no family without a sample.
  EXPECT_EQ(MetricsText({Skipped("/dev/ttyS0")}), "");
}

// A label value is UTF-8 with \\, \" and \n escaped, whatever the name or the register's text
// holds; a name whose bytes had to be replaced keeps them in port_hex, so that two such names
// stay two series.
TEST(MetricsText, LabelValuesAreEscapedAndNamesThatAreNotUtf8KeepTheirBytes) {
  const struct {
    const char* name;
    std::string port;
    std::string labels;  // of velbo7t_register_up
  } cases[] = {
      {"plain", "/dev/ttyUSB0", R"(port="/dev/ttyUSB0")"},
      {"double quote", "/tmp/a\"b", R"(port="/tmp/a\"b")"},
      {"backslash", "COM\\7", R"(port="COM\\7")"},
      {"backslash before a quote", "a\\\"", R"(port="a\\\"")"},
      {"line feed", "/tmp/a\nvelbo7t_register_up{port=\"x\"} 1",
       R"(port="/tmp/a\nvelbo7t_register_up{port=\"x\"} 1")"},
      {"a tab and a carriage return stay", "a\tb\rc", "port=\"a\tb\rc\""},
      {"Latin-1", "/tmp/caf\xe9", "port=\"/tmp/caf\xEF\xBF\xBD\",port_hex=\"2f746d702f636166e9\""},
      {"a lone continuation byte", "\x80", "port=\"\xEF\xBF\xBD\",port_hex=\"80\""},
      {"Cyrillic UTF-8", "/tmp/\xD0\xBA\xD0\xBA\xD0\xBC", "port=\"/tmp/\xD0\xBA\xD0\xBA\xD0\xBC\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = MetricsText({Timed(LinkFailed(c.port, kTwoFailures))});
    EXPECT_EQ(SamplesOf(text, "velbo7t_register_up"),
              Lines{"velbo7t_register_up{" + c.labels + "} 0"});
    // One sample a family: nothing the name held started a line of its own.
    EXPECT_EQ(SplitLines(text).size(), 3u * 4) << text;
  }

  // The register's own bytes: a KKM number in Windows-1251 with a quote, a backslash, a line feed
  // and the zero byte it pads with (a blank, as the text shows it).
  const std::string text =
      MetricsText({Timed(Identified("/dev/pts/3", std::string("\xCD\"1\\2\n3\0", 8), 302, 9600))});
  EXPECT_EQ(SamplesOf(text, "velbo7t_register_info"),
            Lines{"velbo7t_register_info{port=\"/dev/pts/3\",kkm_number=\"\xD0\x9D\\\"1\\\\2\\n3 "
                  "\",version=\"3.02\"} 1"});

  // Two names alike once their bytes are replaced, and one port named twice.
  const std::string two = MetricsText({Timed(LinkFailed("/tmp/\xfe", kTwoFailures)),
                                       Timed(LinkFailed("/tmp/\xff", kTwoFailures)),
                                       Timed(LinkFailed("/tmp/\xff", kTwoFailures))});
  EXPECT_EQ(SamplesOf(two, "velbo7t_register_up"),
            (Lines{"velbo7t_register_up{port=\"/tmp/\xEF\xBF\xBD\",port_hex=\"2f746d702ffe\"} 0",
                   "velbo7t_register_up{port=\"/tmp/\xEF\xBF\xBD\",port_hex=\"2f746d702fff\"} 0"}));
}

}  // namespace
