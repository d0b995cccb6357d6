// velbo7t-check.exe --scan over several registers at once, and --list from the registry values a
// serial port driver and a USB adapter's driver leave (written here into the test prefix).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include <fstream>
#include <iterator>

#include "CheckProgram.h"
#include "TempDir.h"
#include "TestPort.h"

namespace {

using wintest::RunCheckProgram;

// The bare decimal number, one of the spellings the program takes for a port; tests put "COM" in
// front where they want the other. RowsWithAPort in the link check's tests counts only scenarios
// with a port above 0 as having one, so name such scenarios here.
std::string PortOf(const char* scenario) { return std::to_string(ScenarioNamed(scenario).port); }
// With the C++ escapes resolved this is \\.\COMn, the form in which the program's rows show a port
// given as n or COMn.
std::string DeviceName(const char* scenario) { return "\\\\.\\COM" + PortOf(scenario); }

// The pattern must cover a whole line, since regex_match does not search inside it: a row pattern
// that skips the first columns therefore starts with ".*". " +" takes up the padding between
// columns, and a literal dot has to be escaped, as in "3\\.02".
bool AnyLineMatches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, re)) return true;
  return false;
}

TEST(Scan_CheckProgram, JsonHasARowAPortInTheOrderGiven) {
  // Bare numbers and COMn names are mixed on purpose. The rows are read by index below, so
  // changing the order of these arguments means changing the indexes too.
  const auto run =
      RunCheckProgram({"--scan", "--json", PortOf("SilentLine"), "COM" + PortOf("Fast312"),
                       "COM" + PortOf("NoPeer"), PortOf("HighPort"), PortOf("MemoryChecksum")});
  // Three of the five rows are failures, yet the scan exits 0 because at least one port has a
  // register.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = Lines(run.out);
  // Fatal, because rows[0] to rows[4] are indexed below without a further check.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  std::vector<nlohmann::json> rows;
  // The last argument turns off parse exceptions: a malformed line becomes a discarded value in
  // its place, so the later rows keep their indexes.
  for (const std::string& line : lines) rows.push_back(nlohmann::json::parse(line, nullptr, false));
  EXPECT_EQ(rows[0]["outcome"], "link_failed");
  EXPECT_EQ(rows[0]["port"], DeviceName("SilentLine"));
  EXPECT_EQ(rows[1]["port"], DeviceName("Fast312"));
  EXPECT_EQ(rows[1]["kkm_number"], ScenarioNamed("Fast312").Option("--kkm"));
  EXPECT_EQ(rows[1]["baud"], 57600);
  EXPECT_EQ(rows[2]["outcome"], "open_failed");
  EXPECT_EQ(rows[3]["kkm_number"], ScenarioNamed("HighPort").Option("--kkm"));
  EXPECT_EQ(rows[3]["baud"], 9600);
  EXPECT_EQ(rows[4]["outcome"], "link_failed");
}

// The row of one port is the single check's object, but for the measured wait of an attempt that
// got no answer ("no answer within 250 ms" one time, 260 ms the next).
nlohmann::json WithoutMeasuredTimes(const std::string& line) {
  nlohmann::json o = nlohmann::json::parse(line, nullptr, false);
  // The object test has to come first, as looking up a key in a discarded value throws. On an
  // object, operator[] adds a missing key as null, so a row without "attempts" comes back with a
  // null one; compare only values that have both been through this function.
  if (o.is_object() && o["attempts"].is_array())
    for (auto& attempt : o["attempts"])
      if (attempt["error"].is_string())
        attempt["error"] = std::regex_replace(attempt["error"].get<std::string>(),
                                              std::regex("within [0-9]+ ms"), "within N ms");
  return o;
}

TEST(Scan_CheckProgram, EachJsonRowIsTheSingleChecksObject) {
  const auto single = RunCheckProgram({"--json", PortOf("Fast312")});
  const auto scan = RunCheckProgram({"--scan", "--json", PortOf("Fast312")});
  EXPECT_EQ(scan.exitCode, 0);
  ASSERT_EQ(Lines(scan.out).size(), 1u) << scan.out;
  // The whole output can be parsed as one object because the line count was just asserted; the
  // parser skips the newline at its end.
  const nlohmann::json row = WithoutMeasuredTimes(scan.out);
  ASSERT_TRUE(row.is_object()) << scan.out;
  EXPECT_EQ(row, WithoutMeasuredTimes(single.out)) << scan.out << single.out;
}

TEST(Scan_CheckProgram, Table) {
  const auto run =
      RunCheckProgram({"--scan", "--encoding", "utf-8", PortOf("HighPort"), PortOf("SilentLine")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(AnyLineMatches(run.out, "PORT +OUTCOME +KKM NUMBER +VERSION +BAUD +REASON"))
      << run.out;
  // A plain search, since the backslashes and dots of the device name would need escaping in a
  // pattern.
  EXPECT_NE(run.out.find(DeviceName("HighPort")), std::string::npos) << run.out;
  // The KKM number ties this row to HighPort's register, as the pattern skips the port column. The
  // "-" at the end is the empty reason of a register that was identified.
  EXPECT_TRUE(AnyLineMatches(
      run.out,
      ".*  identified +" + ScenarioNamed("HighPort").Option("--kkm") + " +3\\.02 +9600 +-"))
      << run.out;
  // A failed row says what ended its first attempt.
  EXPECT_TRUE(
      AnyLineMatches(run.out, ".*  no link +- +- +- +silent: no answer at 9600 or 57600 baud"))
      << run.out;
}

// One port under three names is checked once: each name has the register's row, none is turned
// away as a port already open.
TEST(Scan_CheckProgram, OnePortUnderSeveralNamesIsCheckedOnce) {
  // For a port 7 these are "7", "com7" and \\.\COM7.
  const std::vector<std::string> names = {PortOf("Fast312"), "com" + PortOf("Fast312"),
                                          DeviceName("Fast312")};
  std::vector<std::string> args{"--scan", "--json"};
  args.insert(args.end(), names.begin(), names.end());
  const auto run = RunCheckProgram(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), names.size()) << run.out;
  // Each row keeps the spelling it was asked for: 7 is shown as \\.\COM7, com7 as \\.\com7 in its
  // lower case, and the full device name unchanged. One check is shared, but the name in the row
  // is not.
  const std::string shown[] = {DeviceName("Fast312"), "\\\\.\\com" + PortOf("Fast312"),
                               DeviceName("Fast312")};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json row = nlohmann::json::parse(lines[i], nullptr, false);
    EXPECT_EQ(row["outcome"], "identified") << lines[i];
    EXPECT_EQ(row["port"], shown[i]) << lines[i];
  }
}

// 0 when any port has a register, else 1 when any port opened, else 2.
TEST(Scan_CheckProgram, ExitCodes) {
  const std::string none = "COM" + PortOf("NoPeer");
  // SilentLine opens but never answers, so with an absent port it gives 1. Neither NoPeer's port
  // nor port 0 opens, which gives 2. In the last case Fast312 comes after two failures and still
  // brings the result to 0.
  const struct {
    std::vector<std::string> ports;
    long exitCode;
  } cases[] = {
      {{PortOf("SilentLine"), none}, 1},
      {{none, "0"}, 2},
      {{none, PortOf("SilentLine"), PortOf("Fast312")}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--scan"};
    args.insert(args.end(), c.ports.begin(), c.ports.end());
    std::string shown;
    for (const auto& p : c.ports) shown += p + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(RunCheckProgram(args).exitCode, c.exitCode);
  }
}

// Registry values of this test's own, removed again at its end.
class RegistryPorts {
 public:
  // COM45 has both a SERIALCOMM value and a USB adapter's key, so its listing is a full one; COM46
  // has the SERIALCOMM value alone. COM100 is there for the order: as text it would sort before
  // COM45.
  RegistryPorts() {
    Set(HKEY_LOCAL_MACHINE, kSerialComm, "\\Device\\VCP0", "COM45");
    Set(HKEY_LOCAL_MACHINE, kSerialComm, "\\Device\\Serial46", "COM46");
    Set(HKEY_LOCAL_MACHINE, kSerialComm, "\\Device\\Serial99", "COM100");
    // The last part of the key's path, A50285BI, is what the listing is expected to show as the
    // serial number.
    const std::string adapter = std::string(kUsb) + "\\A50285BI";
    Set(HKEY_LOCAL_MACHINE, adapter, "ClassGUID", "{4D36E978-E325-11CE-BFC1-08002BE10318}");
    Set(HKEY_LOCAL_MACHINE, adapter, "FriendlyName", "USB Serial Port (COM45)");
    Set(HKEY_LOCAL_MACHINE, adapter, "Mfg", "FTDI");
    Set(HKEY_LOCAL_MACHINE, adapter, "Service", "FTDIBUS");
    Set(HKEY_LOCAL_MACHINE, adapter, "LocationInformation", "Port_#0002.Hub_#0003");
    // An array and not a pointer, so that sizeof counts past the embedded zeros. The written \0
    // ends the second string and the literal's own zero ends the list, as REG_MULTI_SZ requires.
    static const char kHardwareIds[] = "USB\\VID_0403&PID_6001&REV_0600\0USB\\VID_0403&PID_6001\0";
    Set(HKEY_LOCAL_MACHINE, adapter, "HardwareID", std::string(kHardwareIds, sizeof kHardwareIds),
        REG_MULTI_SZ);
    // The only value under the adapter's key that holds nothing but the port's name.
    Set(HKEY_LOCAL_MACHINE, adapter + "\\Device Parameters", "PortName", "COM45");
  }
  // Runs also when a fatal assertion leaves the test early. Results are ignored, so values that
  // were never written do no harm. SERIALCOMM itself stays and loses only the three values set
  // here.
  ~RegistryPorts() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      for (const char* name : {"\\Device\\VCP0", "\\Device\\Serial46", "\\Device\\Serial99"})
        RegDeleteValueA(key, name);
      RegCloseKey(key);
    }
    const std::string adapter = std::string(kUsb) + "\\A50285BI";
    // Deepest key first: RegDeleteKey refuses a key that still has subkeys.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (adapter + "\\Device Parameters").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, adapter.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUsb);
  }
  RegistryPorts(const RegistryPorts&) = delete;
  RegistryPorts& operator=(const RegistryPorts&) = delete;

 private:
  static constexpr const char* kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  static constexpr const char* kUsb = "System\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001";

  // ASSERT_* returns from the enclosing function and needs it to return void, so it could not
  // stand in the constructor itself. A failure here ends this one call; the constructor goes on
  // with the next value.
  static void Set(HKEY root, const std::string& path, const char* name, const std::string& value,
                  DWORD type = REG_SZ) {
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS)
        << path;
    // A REG_SZ value is stored with its terminating zero, which size() leaves out. Other types are
    // written as given, so the caller supplies their zeros.
    const std::string data = type == REG_SZ ? value + '\0' : value;
    // EXPECT and not ASSERT, so that the key is still closed after a failed write.
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << path << " " << name;
    RegCloseKey(key);
  }
};

// The registry's SERIALCOMM ports, with what SetupAPI knows of a USB adapter's one.
TEST(NoPeer_PortList, JsonFromTheRegistryAndSetupApi) {
  // Has to live until the program has finished, as the listing reads these values while it runs.
  RegistryPorts ports;
  const auto run = RunCheckProgram({"--list", "--json"});
  EXPECT_EQ(run.exitCode, 0);
  const auto lines = Lines(run.out);
  // Compares whole lines, so the order of the fields and the absence of any others are checked
  // too.
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The middle piece uses the delimiter j because its text contains )" after COM45, which would
  // end a plain raw string.
  EXPECT_TRUE(
      has(R"({"port":"COM45","driver":"FTDIBUS","vid":"0403","pid":"6001",)"
          R"j("manufacturer":"FTDI","product":"USB Serial Port (COM45)","serial":"A50285BI",)j"
          R"("location":"Port_#0002.Hub_#0003"})"))
      << run.out;
  // Without an adapter's key the SERIALCOMM value's name stands as the driver and the USB fields
  // are left out. The doubled backslashes are JSON's own escapes, as the literal is raw.
  EXPECT_TRUE(has(R"({"port":"COM46","driver":"\\Device\\Serial46"})")) << run.out;
  EXPECT_NE(run.out.find("\"COM100\""), std::string::npos) << run.out;
  // In the order of their numbers.
  std::vector<int> numbers;
  // Compared as numbers: 45, 46, 100 is in order, while the same names as text are not.
  const std::regex port("\"port\":\"COM([0-9]+)\"");
  for (std::sregex_iterator m(run.out.begin(), run.out.end(), port), end; m != end; ++m)
    numbers.push_back(std::stoi((*m)[1]));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << run.out;
}

TEST(NoPeer_PortList, Text) {
  RegistryPorts ports;
  const auto run = RunCheckProgram({"--list"});
  EXPECT_EQ(run.exitCode, 0);
  const auto lines = Lines(run.out);
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The text form joins vendor and product as 0403:6001 and separates the fields by two spaces;
  // COM46 below has single backslashes, as nothing is escaped here.
  EXPECT_TRUE(
      has("COM45  FTDIBUS  0403:6001  FTDI  USB Serial Port (COM45)  serial A50285BI"
          "  at Port_#0002.Hub_#0003"))
      << run.out;
  EXPECT_TRUE(has("COM46  \\Device\\Serial46")) << run.out;
}

// --json=array: the scan's objects as one array on one line, each the object --json prints.
TEST(Scan_JsonArray, IsTheJsonLinesAsOneArray) {
  const std::vector<std::string> ports = {PortOf("SilentLine"), "COM" + PortOf("Fast312"),
                                          "COM" + PortOf("NoPeer"), PortOf("HighPort")};
  std::vector<std::string> lines{"--scan", "--json"};
  lines.insert(lines.end(), ports.begin(), ports.end());
  std::vector<std::string> array{"--scan", "--json=array"};
  array.insert(array.end(), ports.begin(), ports.end());
  // Two separate runs, so measured waits may differ between them; hence WithoutMeasuredTimes on
  // both sides below.
  const auto rows = RunCheckProgram(lines);
  const auto run = RunCheckProgram(array);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // Also guarantees that the output is not empty before back() is called.
  ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
  EXPECT_EQ(run.out.back(), '\n');
  const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << run.out;
  const std::vector<std::string> rowLines = Lines(rows.out);
  ASSERT_EQ(parsed.size(), rowLines.size()) << run.out << rows.out;
  // dump() turns each element back into text, which is what WithoutMeasuredTimes takes. The
  // comparison is between parsed values, so the order of keys does not matter.
  for (std::size_t i = 0; i < rowLines.size(); ++i)
    EXPECT_EQ(WithoutMeasuredTimes(parsed[i].dump()), WithoutMeasuredTimes(rowLines[i]));
  EXPECT_EQ(parsed[1]["kkm_number"], ScenarioNamed("Fast312").Option("--kkm"));
  EXPECT_EQ(parsed[2]["outcome"], "open_failed");
}

// Binary mode keeps any CR in the text, which the check for LF line ends relies on. A file that
// cannot be opened reads as an empty string.
std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder that cannot be listed gives an empty list. The loop tests at its end because
// FindFirstFile has already delivered the first entry.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return names;
}

// --metrics as on Linux: the samples of each port, a Windows name's backslashes escaped, LF line
// ends; a second scan replaces the file whole; a file that cannot be written is exit 74.
TEST(Scan_Metrics, WritesTheSamplesAndReplacesTheFileWhole) {
  TempDir work;
  const std::string file = work.Path() + "\\velbo7t.prom";
  // In the file this reads \\\\.\\COMn: a label value doubles each backslash of \\.\COMn.
  const std::string fast = "\\\\\\\\.\\\\COM" + PortOf("Fast312");  // as a label value
  const std::string silent = "\\\\\\\\.\\\\COM" + PortOf("SilentLine");
  const auto run =
      RunCheckProgram({"--scan", "--metrics", file, PortOf("Fast312"), PortOf("SilentLine")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string text = WholeFile(file);
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  const std::vector<std::string> lines = Lines(text);
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const std::string& line : std::vector<std::string>{
           "# TYPE velbo7t_register_up gauge", "velbo7t_register_up{port=\"" + fast + "\"} 1",
           "velbo7t_register_up{port=\"" + silent + "\"} 0",
           "velbo7t_register_info{port=\"" + fast + "\",kkm_number=\"" +
               ScenarioNamed("Fast312").Option("--kkm") + "\",version=\"3.1\"} 1",
           "velbo7t_check_info{port=\"" + silent +
               "\",outcome=\"link_failed\",diagnosis=\"silent\"} 1"})
    EXPECT_TRUE(has(line)) << line << "\n" << text;
  // The inner replace puts a backslash before every backslash and dot of the label, so that the
  // pattern takes them literally. The value must be under one second with six decimals.
  EXPECT_TRUE(AnyLineMatches(text, "velbo7t_check_duration_seconds\\{port=\"" +
                                       std::regex_replace(silent, std::regex("[\\\\.]"), "\\$&") +
                                       "\"\\} 0\\.[0-9]{6}"))
      << text;
  // Five families, each its HELP and TYPE, a sample a port, and the one info sample.
  EXPECT_EQ(lines.size(), 5u * 2 + 4u * 2 + 1u) << text;

  // Only one of the two ports this time: a sample left over for SilentLine would show that the old
  // text had been kept or merged.
  const auto again = RunCheckProgram({"--scan", "--metrics", file, PortOf("Fast312")});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  const std::string replaced = WholeFile(file);
  EXPECT_NE(replaced.find("velbo7t_register_up{port=\"" + fast + "\"} 1"), std::string::npos);
  EXPECT_EQ(replaced.find(silent), std::string::npos) << replaced;
  // Nothing else may remain in the folder beside the finished file.
  EXPECT_EQ(NamesIn(work.Path()), std::vector<std::string>{"velbo7t.prom"});

  const std::string nowhere = work.Path() + "\\no-such-folder\\velbo7t.prom";
  // A single check without --scan takes --metrics as well. Fast312 has a register, so the 74 comes
  // from the failed write and takes precedence over the check's own 0.
  const auto failed = RunCheckProgram({"--metrics", nowhere, PortOf("Fast312")});
  EXPECT_EQ(failed.exitCode, 74);
  // rfind from position 0 tests the beginning only; the reason after the colon is left open.
  EXPECT_EQ(failed.FirstErrLine().rfind(
                "velbo7t-check: cannot write the metrics to " + nowhere + ": ", 0),
            0u)
      << failed.err;
  EXPECT_EQ(WholeFile(file), replaced);
}

}  // namespace
