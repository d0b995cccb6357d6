// The command line read by the library itself: what each argument list asks for, and what is
// wrong with the ones that ask for nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Args.h"

namespace {

using Action = CliOptions::Action;
using Args = std::vector<std::string>;

// One row of the table, filled by position: a row that sets a later field must spell out those
// before it, as the encoding rows do with false, false, {}. The defaults are expectations too, so
// a short row also checks that JSON and trace are off, no log file is named and the encoding is
// the console's. `port` is for a single check, `ports` for a scan.
struct Accepted {
  Args args;
  Action action;
  std::string port;
  Args ports;
  bool json = false;
  bool trace = false;
  std::optional<std::string> logFile = std::nullopt;
  TextEncoding encoding = TextEncoding::Console;
};

TEST(ParseArgs, EachAcceptedCommandLineAsksForItsAction) {
  // Rows that differ little show one rule each. After "--" even "--json" is a port; an option's
  // value may follow as the next argument or after "="; ports on either side of --scan are
  // gathered in the order typed. "3 4 --version" is accepted although "3 4" alone is refused in
  // the next test.
  const Accepted cases[] = {
      {{"3"}, Action::Check, "3", {}},
      {{"/dev/ttyUSB0"}, Action::Check, "/dev/ttyUSB0", {}},
      {{"-1"}, Action::Check, "-1", {}},  // a negative number is a port, not an option
      {{"+7"}, Action::Check, "+7", {}},
      {{"-"}, Action::Check, "-", {}},
      {{"--", "--json"}, Action::Check, "--json", {}},
      {{"--json", "--trace", "COM3"}, Action::Check, "COM3", {}, true, true},
      {{"4", "--json"}, Action::Check, "4", {}, true},
      {{"--log", "a.log", "4"}, Action::Check, "4", {}, false, false, "a.log"},
      {{"--log=b.log", "4"}, Action::Check, "4", {}, false, false, "b.log"},
      {{"--encoding", "cp1251", "4"},
       Action::Check,
       "4",
       {},
       false,
       false,
       {},
       TextEncoding::Cp1251},
      {{"--encoding=windows-1251", "4"},
       Action::Check,
       "4",
       {},
       false,
       false,
       {},
       TextEncoding::Cp1251},
      {{"--encoding=UTF-8", "4"}, Action::Check, "4", {}, false, false, {}, TextEncoding::Utf8},
      {{"--encoding", "utf8", "4"}, Action::Check, "4", {}, false, false, {}, TextEncoding::Utf8},
      {{"--demo"}, Action::Demo, "", {}},
      {{"--demo", "--json", "--trace"}, Action::Demo, "", {}, true, true},
      {{"--list"}, Action::List, "", {}},
      {{"--list", "--json"}, Action::List, "", {}, true},
      {{"--scan"}, Action::Scan, "", {}},
      {{"--scan", "1", "/dev/ttyUSB0", "-2"}, Action::Scan, "", {"1", "/dev/ttyUSB0", "-2"}},
      {{"3", "--scan", "--json", "4"}, Action::Scan, "", {"3", "4"}, true},
      {{"--help"}, Action::Help, "", {}},
      {{"-h", "--bogus"}, Action::Help, "", {}},  // help wins over whatever follows
      {{"--version"}, Action::Version, "", {}},
      {{"3", "4", "--version"}, Action::Version, "", {}},
      {{"rfc2217://[::1]:4001"}, Action::Check, "rfc2217://[::1]:4001", {}},
      {{"rfc2217://[fe80::1%lo]:4001"}, Action::Check, "rfc2217://[fe80::1%lo]:4001", {}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    // An assertion, because the options are dereferenced below. It ends the whole test, so the
    // rows after a refused one are not run.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.error, "");
    const CliOptions& o = *parsed.options;
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.port.given, c.port);
    // Reduced to the text as typed, so that the list can be compared with the row's and shows
    // order and count at once.
    Args ports;
    for (const PortArgument& port : o.ports) ports.push_back(port.given);
    EXPECT_EQ(ports, c.ports);
    EXPECT_EQ(o.json, c.json);
    EXPECT_EQ(o.trace, c.trace);
    // An absent option is nullopt, which differs from an empty file name.
    EXPECT_EQ(o.logFile, c.logFile);
    EXPECT_EQ(o.encoding, c.encoding);
  }
}

TEST(ParseArgs, EachUsageErrorSaysWhatIsWrong) {
  // Messages are compared whole, so a change of wording must be made here as well. Some rows fix
  // which complaint comes first: "--list --kkm=1" is told that --kkm goes with --scan, not that
  // --list takes only --json. A value left out and an empty one after "=" get the same message.
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{}, "no PORT given"},
      {{"--json"}, "no PORT given"},
      {{"3", "4"}, "more than one PORT given"},
      {{"--bogus", "3"}, "unknown option '--bogus'"},
      {{"--json=1", "3"}, "unknown option '--json=1'"},
      {{"3", "--log"}, "--log needs a file name"},
      {{"--log=", "3"}, "--log needs a file name"},
      {{"3", "--encoding"}, "--encoding needs utf-8 or cp1251"},
      {{"--encoding=koi8-r", "3"}, "unknown encoding 'koi8-r' (utf-8 or cp1251)"},
      {{"--demo", "--list"}, "--demo, --list and --scan go alone"},
      {{"--scan", "--list"}, "--demo, --list and --scan go alone"},
      {{"--list", "3"}, "--list takes no PORT"},
      {{"--list", "--trace"}, "--list takes only --json"},
      {{"--list", "--log", "a.log"}, "--list takes only --json"},
      {{"--demo", "3"}, "--demo takes no PORT"},
      {{"rfc2217://[]:4001"}, "rfc2217://[]:4001: no IPv6 address between [ and ]"},
      {{"rfc2217://[:]:4001"}, "rfc2217://[:]:4001: not an IPv6 address between [ and ]"},
      {{"rfc2217://[1:2]:4001"}, "rfc2217://[1:2]:4001: not an IPv6 address between [ and ]"},
      {{"--scan", "rfc2217://[::1::1]:4001"},
       "rfc2217://[::1::1]:4001: not an IPv6 address between [ and ]"},
      {{"--kkm", "30200001", "3"}, "--kkm goes with --scan"},
      {{"--list", "--kkm=1"}, "--kkm goes with --scan"},
      {{"--scan", "--kkm"}, "--kkm needs a KKM number"},
      {{"--scan", "--kkm="}, "--kkm needs a KKM number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    // A refused command line yields no options at all, not a partly filled set.
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// --json=array and --metrics: taken where a monitoring system uses them, refused elsewhere.
TEST(ParseArgs, MonitoringOptionsGoWhereTheyHaveSomethingToShape) {
  // metricsFile is empty where the row does not name one. The rows put the options before and
  // after the action, since the order must not matter.
  const struct {
    Args args;
    bool jsonArray;
    std::optional<std::string> metricsFile;
  } accepted[] = {
      {{"--list", "--json=array"}, true, {}},
      {{"--json=array", "--scan", "3", "4"}, true, {}},
      {{"--scan", "--metrics", "a.prom"}, false, "a.prom"},
      {{"--metrics=b.prom", "--json=array", "--scan"}, true, "b.prom"},
      {{"--metrics", "c.prom", "3"}, false, "c.prom"},
      {{"--demo", "--metrics=d.prom"}, false, "d.prom"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->jsonArray, c.jsonArray);
    // No row gives plain --json, so this shows that --json=array turns the flag on by itself.
    EXPECT_EQ(parsed.options->json, c.jsonArray);  // an array is JSON
    EXPECT_EQ(parsed.options->metricsFile, c.metricsFile);
  }
  // An unknown value such as "lines" is reported as an unknown option with the whole argument
  // quoted. --scan takes --metrics in the table above, but adding --kkm makes the same option an
  // error.
  const struct {
    Args args;
    const char* error;
  } refused[] = {
      {{"--json=array", "3"}, "--json=array goes with --list and --scan"},
      {{"--demo", "--json=array"}, "--json=array goes with --list and --scan"},
      {{"--wait", "--json=array"}, "--json=array goes with --list and --scan"},
      {{"--scan", "--json=lines"}, "unknown option '--json=lines'"},
      {{"--scan", "--metrics"}, "--metrics needs a file name"},
      {{"--metrics=", "3"}, "--metrics needs a file name"},
      {{"--list", "--metrics", "a.prom"}, "--metrics goes with a check or --scan, without --kkm"},
      {{"--wait", "--metrics", "a.prom"}, "--metrics goes with a check or --scan, without --kkm"},
      {{"--scan", "--kkm", "1", "--metrics", "a.prom"},
       "--metrics goes with a check or --scan, without --kkm"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The port a PORT argument stands for, as the single check and the scan show it: a number in
// 0..255 is that COM port and reaches its ttyS device here; any other number opens nothing and is
// shown as typed (a number beyond int too); anything else is a device name.
TEST(ReadPortArgument, SignAndDigitsAreAPortNumberAndAnythingElseADeviceName) {
  // A port number is one more than its ttyS number, so 3 reaches ttyS2 and 0 has no device to
  // name. A plus sign and leading zeros are dropped from the name. Beyond int the value is held at
  // the nearest limit: 2147483648 is refused as 2147483647, while the name and the note keep the
  // digits typed.
  const struct {
    const char* arg;
    const char* name;
    const char* device;   // here; on Windows the name itself
    const char* refusal;  // the trace's words for a number that names no port; "" when it opens
    const char* note;
  } cases[] = {
      {"3", "\\\\.\\COM3", "/dev/ttyS2", "", ""},
      {"003", "\\\\.\\COM3", "/dev/ttyS2", "", ""},
      {"+3", "\\\\.\\COM3", "/dev/ttyS2", "", ""},
      {"0", "\\\\.\\COM0", "\\\\.\\COM0", "", ""},  // names no device: shown as it is
      {"-1", "COM-1", "COM-1", "port number -1 is outside 0..255", ""},
      {"256", "COM256", "COM256", "port number 256 is outside 0..255", ""},
      {"+300", "COM300", "COM300", "port number 300 is outside 0..255", ""},
      {"2147483647", "COM2147483647", "COM2147483647", "port number 2147483647 is outside 0..255",
       ""},
      {"2147483648", "COM2147483648", "COM2147483648", "port number 2147483647 is outside 0..255",
       "port number 2147483648 does not fit an int"},
      {"-99999999999", "COM-99999999999", "COM-99999999999",
       "port number -2147483648 is outside 0..255", "port number -99999999999 does not fit an int"},
      {"99999999999", "COM99999999999", "COM99999999999",
       "port number 2147483647 is outside 0..255", "port number 99999999999 does not fit an int"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0", "", ""},
      {" 3", " 3", " 3", "", ""},  // a name may hold blanks
      {"3a", "3a", "3a", "", ""},
      {"+", "+", "+", "", ""},
      {"", "", "", "", ""},
#ifdef _WIN32
      {"COM12", "\\\\.\\COM12", "", "", ""},
      {"com3", "\\\\.\\com3", "", "", ""},
      {"COM", "COM", "", "", ""},
      {"COM1x", "COM1x", "", "", ""},
#else
      {"COM12", "COM12", "/dev/ttyS11", "", ""},
      {"COM3", "COM3", "/dev/ttyS2", "", ""},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    // Nothing is opened here: the test looks at what the argument was read as, so the ports need
    // not exist.
    const PortToCheck port = ReadPortArgument(c.arg).port;
    EXPECT_EQ(port.name, c.name);
#ifdef _WIN32
    EXPECT_EQ(port.device, c.name);
#else
    EXPECT_EQ(port.device, c.device);
#endif
    // `open` is set exactly when the row has no refusal. Even "" and "+" have it set, as they
    // count as device names.
    EXPECT_EQ(static_cast<bool>(port.open), std::string(c.refusal).empty());
    EXPECT_EQ(port.refusalTrace, c.refusal);
    // The user's message is the same for every refused number; the number itself appears in the
    // trace's words above. The test looks at the first character, which is zero for an empty
    // refusal.
    EXPECT_EQ(English(port.refusal), *c.refusal ? "no port has that number (0 to 255)" : "");
    // Filled for numbers that do not fit an int; one that is merely out of range, such as 256, has
    // no note.
    EXPECT_EQ(port.note, c.note);
  }
}

}  // namespace
