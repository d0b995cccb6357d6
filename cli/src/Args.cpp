/*
 * Turns the command line into a CliOptions with one action, or into a usage error, and holds the
 * usage and help texts. ParseArgs hands the arguments to ParseOptions, which works in two stages:
 * a loop reads each argument by itself, then a run of checks decides which options may stand
 * together and picks the action. The first problem found ends the parse, so the order of the
 * checks decides which message the user sees. ParseArgs then settles the encoding in which the
 * result, or the error, is to be printed.
 */
#include "Args.h"

#include "Messages.h"
#include "text/DecimalInt.h"

namespace {

// "--name=value" or "--name value": the value, or nullopt when it is missing.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name) {
  // Refers to the element, not to the index, so it still names the option after i has moved on to
  // the value.
  const std::string& arg = args[i];
  // The length test comes first so that arg[name.size()] exists. "--log=" passes and yields an
  // empty value, which is not the same as a missing one: callers decide what an empty value means.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  // The option is the last argument, so nothing is left to be its value.
  if (i + 1 >= args.size()) return std::nullopt;
  // Moves the caller's index onto the value, so that the caller's loop does not read it again as a
  // port or an option. The value is taken whatever it looks like: "--log --json" names a file
  // "--json".
  return args[++i];
}

// Matches the option alone or followed by '=': for "--log", both "--log" and "--log=x" match,
// while "--logs" does not. It must accept the same "=" form that TakeValue splits.
bool Is(const std::string& arg, const std::string& name) {
  return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                         arg[name.size()] == '=');
}

// Past this a number of seconds is more likely a slip than a wait (11 days and a half).
constexpr long kMaxWaitSeconds = 1000000;

// An empty options member is what marks a usage error. The encoding keeps its default here, and
// ParseArgs fills it in.
ParsedArgs Error(std::string what) { return ParsedArgs{std::nullopt, std::move(what)}; }

// --json=array and --metrics: what each goes with; "" when they fit the rest.
std::string MonitoringOptionsError(const CliOptions& options, bool list, bool scan, bool wait) {
  // Refused unless --list or --scan was given, so a single check, --wait and --demo cannot have
  // the array form.
  if (options.jsonArray && !list && !scan) return tr("--json=array goes with --list and --scan");
  // A stop at --kkm leaves the other ports unknown: no picture of them all to write.
  if (options.metricsFile && (list || wait || options.kkm))
    return tr("--metrics goes with a check or --scan, without --kkm");
  // An empty string means no objection, and ParseOptions tests for just that.
  return {};
}

// Spellings are compared exactly, case included: "cp1251" and "CP1251" are known, "Cp1251" is not.
// TextEncoding::Console has no name here; it is what remains when no --encoding is given.
std::optional<TextEncoding> EncodingNamed(const std::string& name) {
  if (name == "utf-8" || name == "UTF-8" || name == "utf8") return TextEncoding::Utf8;
  if (name == "cp1251" || name == "CP1251" || name == "windows-1251") return TextEncoding::Cp1251;
  return std::nullopt;
}

// The encoding an --encoding among the options names, for a usage error about another option.
TextEncoding EncodingAsked(const std::vector<std::string>& args) {
  // Stays Console when no --encoding with a known name turns up.
  TextEncoding encoding = TextEncoding::Console;
  // Goes through the arguments again from the start, past the one that caused the error, so in
  // "--bogus --encoding cp1251" the complaint about --bogus still comes out in cp1251. After "--"
  // everything is a port, so the search ends there.
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    if (!Is(args[i], "--encoding")) continue;
    // An unknown or missing name is skipped without a word, since an error is already on its way
    // to the user. With several known names the last one wins, as in ParseOptions.
    if (const auto name = TakeValue(args, i, "--encoding"))
      if (const auto named = EncodingNamed(*name)) encoding = *named;
  }
  return encoding;
}

// The mode switches are collected as flags and judged only after the loop, so their order on the
// command line does not matter. An option given twice with different values keeps the last one.
ParsedArgs ParseOptions(const std::vector<std::string>& args) {
  CliOptions options;
  std::vector<PortArgument> ports;
  bool demo = false;
  bool list = false;
  bool scan = false;
  bool wait = false;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A negative number is a port, not an option; so is everything after "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-" || text::ParseDecimalInt(arg)) {
      // A malformed port is not refused yet: its error travels inside the PortArgument until the
      // checks after the loop. An empty argument and a lone "-" also land here.
      ports.push_back(ReadPortArgument(arg));
    } else if (arg == "--") {
      // The marker itself is not a port, but a second "--" is, because optionsEnded is tested
      // before it.
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Returns at once, without looking at the rest: "--help --bogus" shows the help, while
      // "--bogus --help" is a usage error. The same holds for --version below.
      options.action = CliOptions::Action::Help;
      return ParsedArgs{options, {}};
    } else if (arg == "--version") {
      options.action = CliOptions::Action::Version;
      return ParsedArgs{options, {}};
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--json=array") {
      // The array form implies --json, so code that looks only at json need not know of it. Any
      // other value, such as "--json=x", matches no branch and ends as an unknown option.
      options.json = true;
      options.jsonArray = true;
    } else if (Is(arg, "--metrics")) {
      auto file = TakeValue(args, i, "--metrics");
      // Both a missing value and the empty one of "--metrics=" are refused, so a metricsFile that
      // is set is never empty.
      if (!file || file->empty()) return Error(tr("--metrics needs a file name"));
      options.metricsFile = *file;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--scan") {
      scan = true;
    } else if (Is(arg, "--kkm")) {
      auto number = TakeValue(args, i, "--kkm");
      if (!number || number->empty()) return Error(tr("--kkm needs a KKM number"));
      // Kept as text, not as a number, so leading zeros survive.
      options.kkm = *number;
    } else if (Is(arg, "--wait")) {
      // SECONDS may be left out: the next argument is it when it is a number (--wait takes no
      // PORT).
      wait = true;
      // Stays unset for a bare --wait, which leaves waitSeconds unset too: the wait then has no
      // time limit.
      std::optional<std::string> seconds;
      if (arg != "--wait") {
        // With "=" the value is meant as seconds whatever it holds, so "--wait=abc" is refused
        // below. In "--wait abc" the word is left to the loop as a port and refused later, because
        // --wait takes none.
        seconds = arg.substr(std::string("--wait=").size());
      } else if (i + 1 < args.size() && text::ParseDecimalInt(args[i + 1])) {
        // Steps over the number; otherwise the loop would read it as a port.
        seconds = args[++i];
      }
      if (seconds) {
        const std::optional<text::DecimalInt> n = text::ParseDecimalInt(*seconds);
        // The outOfRange flag is tested before the value, so a number too big for the parser is
        // refused whatever value holds. 1 and 1000000 pass; 0, -5 and 1000001 do not. The message
        // spells the limit out, so it has to change together with kMaxWaitSeconds.
        if (!n || n->outOfRange || n->value < 1 || n->value > kMaxWaitSeconds)
          return Error(tr("--wait takes a number of seconds from 1 to 1000000"));
        options.waitSeconds = n->value;
      }
    } else if (Is(arg, "--log")) {
      auto file = TakeValue(args, i, "--log");
      if (!file || file->empty()) return Error(tr("--log needs a file name"));
      options.logFile = *file;
    } else if (Is(arg, "--encoding")) {
      auto name = TakeValue(args, i, "--encoding");
      // Only a missing value is caught here. The empty one of "--encoding=" goes on to
      // EncodingNamed and is reported as an unknown encoding.
      if (!name) return Error(tr("--encoding needs utf-8 or cp1251"));
      const std::optional<TextEncoding> named = EncodingNamed(*name);
      if (!named) return Error(Fill(tr("unknown encoding '{1}' (utf-8 or cp1251)"), {*name}));
      options.encoding = *named;
    } else {
      // Also reached by a switch given a value it does not take, such as "--trace=1".
      return Error(Fill(tr("unknown option '{1}'"), {arg}));
    }
  }

  // The flags add up as 0 or 1: --demo with --list makes 2 and is refused, while --scan given
  // twice is still 1.
  if (demo + list + scan > 1) return Error(tr("--demo, --list and --scan go alone"));
  // From here on a set kkm implies a scan, which is why the --metrics check can refuse kkm without
  // asking for the mode.
  if (options.kkm && !scan) return Error(tr("--kkm goes with --scan"));
  if (const std::string monitoring = MonitoringOptionsError(options, list, scan, wait);
      !monitoring.empty())
    return Error(monitoring);
  // Handled before the ports' own errors are looked at: a port beside --wait is wrong however well
  // it is formed, so the user hears that and not what is amiss in its address.
  if (wait) {
    // Wait is not part of the sum above, so its clashes with the other modes are tested here.
    if (demo || list || scan) return Error(tr("--wait goes without --demo, --list and --scan"));
    if (!ports.empty()) return Error(tr("--wait takes no PORT"));
    options.action = CliOptions::Action::Wait;
    // An empty error goes with filled options; each successful return below has this form.
    return ParsedArgs{options, {}};
  }
  // A device server's port in a form that names none is no port at all.
  for (const PortArgument& port : ports)
    if (!port.error.empty()) return Error(port.given + ": " + Say(port.error));
  // Comes after the loop over the ports, so a malformed port beside --list is reported as
  // malformed first.
  if (list) {
    if (!ports.empty()) return Error(tr("--list takes no PORT"));
    // The --metrics and --kkm options were already refused for a list above, which leaves these
    // two to turn away.
    if (options.trace || options.logFile) return Error(tr("--list takes only --json"));
    options.action = CliOptions::Action::List;
    return ParsedArgs{options, {}};
  }
  // No ports is a valid case here, unlike in a single check: the empty list stands for every
  // listed port.
  if (scan) {
    options.action = CliOptions::Action::Scan;
    options.ports = std::move(ports);
    return ParsedArgs{options, {}};
  }
  if (demo) {
    if (!ports.empty()) return Error(tr("--demo takes no PORT"));
    options.action = CliOptions::Action::Demo;
    return ParsedArgs{options, {}};
  }
  // No mode was asked for, so action keeps its default, Check, which needs exactly one port.
  if (ports.empty()) return Error(tr("no PORT given"));
  if (ports.size() > 1) return Error(tr("more than one PORT given"));
  // Exactly one element is left after the two tests above, so front() is valid.
  options.port = ports.front();
  return ParsedArgs{options, {}};
}

}  // namespace

// Callers can print through parsed.encoding without asking whether the parse succeeded.
ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  ParsedArgs parsed = ParseOptions(args);
  // A failed parse drops the options it had read, --encoding among them, so the arguments have to
  // be searched again.
  parsed.encoding = parsed.options ? parsed.options->encoding : EncodingAsked(args);
  return parsed;
}

// One message for the whole synopsis, used alone for usage errors and as the head of HelpText. A
// new option needs a place here, in HelpText and in ParseOptions.
std::string UsageText() {
  return tr(
      "usage: velbo7t-check [--json] [--trace] [--log FILE] [--encoding utf-8|cp1251] PORT\n"
      "       velbo7t-check --scan [--kkm NUMBER] [--json] [--trace] [--log FILE] [PORT...]\n"
      "       velbo7t-check --list [--json]\n"
      "       velbo7t-check --wait [SECONDS] [--json] [--trace] [--log FILE]\n"
      "       velbo7t-check --demo [--json] [--trace]\n"
      "       velbo7t-check --help | --version\n");
}

// Joined from several messages, so a change in one block leaves the translations of the others
// valid. The blank lines between blocks are added outside tr, and the columns are aligned by hand
// with spaces. Limits quoted in the text are plain words, not taken from the code's constants, so
// they must be kept in step by hand.
std::string HelpText() {
  return UsageText() + "\n" +
         tr("Checks the serial link to a Velbo-7T register and prints its KKM number and "
            "version.\n") +
         "\n" +
         tr("PORT                 a port number n for COMn (on Linux /dev/ttyS<n-1>), a device\n"
            "                     name opened as it stands (/dev/ttyUSB0, COM12, \\\\.\\COM12), "
            "or\n"
            "                     rfc2217://HOST:PORT for a register behind a serial device "
            "server\n"
            "                     (HOST a name, an IPv4 address or [an IPv6 address])\n"
            "--json               print one JSON object on stdout for every outcome\n"
            "--trace              print on stderr, after the outcome, every line set-up, every "
            "frame\n"
            "                     sent and received, and every error the check caught\n"
            "--log FILE           switch the register's event log on, appending to FILE (a "
            "regular\n"
            "                     file; when it cannot be used, the check runs without it)\n"
            "--encoding ENC       utf-8 or cp1251 for the Russian texts (default: the console's)\n"
            "--scan [PORT...]     check every PORT given, or every listed port, all at once, and\n"
            "                     print one row each: port, outcome, KKM number, version, baud,\n"
            "                     and why not; a port whose driver does not answer in 10 s gets\n"
            "                     a row saying so, a device named twice is checked once\n"
            "--kkm NUMBER         with --scan: stop at the register with that KKM number and "
            "print\n"
            "                     its row (exit 0); none: the table and \"no register with KKM\n"
            "                     number NUMBER\" (exit 1); ports still being checked go back as\n"
            "                     on any stop\n"
            "--list               list the serial ports present and what the system knows of "
            "them,\n"
            "                     the console and ports another program holds marked (nothing is\n"
            "                     opened); on Linux also where each is plugged in (at 1-2.3), a\n"
            "                     multi-port adapter's interface, and udev's stable names\n"
            "                     (by-id, by-path under /dev/serial), each usable as PORT: its\n"
            "                     row then shows the name and the device it leads to\n") +
         tr("--json=array         with --list or --scan: the objects as one JSON array on one\n"
            "                     line (Zabbix's low-level discovery takes it as it is)\n"
            "--metrics FILE       with a check or --scan: also write each port's outcome to FILE\n"
            "                     in Prometheus's text format (node_exporter's textfile\n"
            "                     collector), the file replaced whole, never seen half-written\n") +
         tr("--wait [SECONDS]     wait for a serial port to appear (an adapter plugged in), name\n"
            "                     it, and once it has stayed 2 s say what --list knows of it and\n"
            "                     check it; no new port within SECONDS (default: until Ctrl+C):\n"
            "                     exit 1; a port that appears and goes away again is named\n"
            "                     (exit 2); nothing is opened while waiting, and the console\n"
            "                     and ports another program holds are left alone as in a scan\n") +
         tr("--demo               check a virtual register (no hardware needed)\n"
            "--help, --version    this text; the program's version\n") +
         "\n" +
         tr("A failure's message comes first on stderr, then why: the system's error and a hint "
            "for\n"
            "a port that will not open, what ended the attempt at each speed for a failed "
            "link.\n") +
         "\n" +
         std::string(tr(
             "Then a diagnosis, what the line showed and what to do (--json: diagnosis, with a\n"
             "stable code; --scan: the REASON):\n"
             "  echo               the request came back: a loopback, or lines 2 and 3 joined\n"
             "  silent             nothing at either speed: the register off, on another port, or\n"
             "                     a null-modem cable (the cable must join 2-2, 3-3, 5-5)\n"
             "  noise              bytes that are never this register's frames: another device,\n"
             "                     or a register at another speed; the driver's line errors named\n"
             "  cut_short          a reply began and stopped: a loose connector, interference, or\n"
             "                     a cable longer than 6 m\n"
             "  not_this_register  well-formed frames of another command or net number: another\n"
             "                     device of the same kind of protocol\n"
             "  unknown_firmware   a firmware version this tool does not know (it is named)\n"
             "  gone               the device went away during the check (unplugged, reset)\n"
             "  device_server      the device server's own reason\n"
             "  other              the reasons say what the check met\n"
             "\n")) +
         tr("Exit status: 0 identified, 1 no link to the register, 2 the port cannot be opened,\n"
            "64 a usage error, 74 the result could not be written, 130/143/129 stopped by\n"
            "SIGINT (Ctrl+C)/SIGTERM/SIGHUP. A scan: 0 a register on some port, 1 none but some\n"
            "port opened, 2 no port opened (a port left alone counts as not opened).\n") +
         tr("A wait: its check's status; 1 no new port in time, 2 the new port went away\n"
            "before its check or is the console.\n") +
         "\n" +
         tr("A device server must have RFC 2217 enabled on the register's port (ser2net:\n"
            "accepter: telnet(rfc2217),tcp,PORT): the check sets the line's speed through it.\n"
            "No connection (a name that does not resolve, refused, no answer within 3 s) is a\n"
            "port that cannot be opened, as is a server port another client is using; a setting\n"
            "the server did not confirm fails that attempt with the reason (\"did not confirm\n"
            "57600 baud\"); a dropped connection: \"the connection to the device server was\n"
            "lost\". --list lists local ports only.\n") +
         "\n" +
         tr("What is left alone: a port another program holds (its exclusive use, a lock file in\n"
            "/var/lock, or on Linux another process having it open) is not opened, for root too,\n"
            "and the holder is named, with what to do about it when it is a program known to grab\n"
            "serial ports (ModemManager, brltty, gpsd, a getty on the console); a scan of every\n"
            "listed port never checks the system console (name it as a PORT to check it). Nothing\n"
            "on a port changes before it is this program's, and its settings go back as they were\n"
            "found.\n");
}
