// velbo7t-check: the connection check from a terminal or a script.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include "DemoRegister.h"
#endif

#include "Args.h"
#include "CheckPort.h"
#include "ExitCode.h"
#include "LogFile.h"
#include "OutcomePrinter.h"
#include "PortCommands.h"
#include "SignalHandling.h"
#include "TextOutput.h"
#include "check/LinkCheck.h"

namespace {

int RunCheck(const CliOptions& cli, TextOutput& out) {
  // The log is opened before the port, so that a path that cannot be one holds nothing up.
  std::optional<LogFile> log;
  if (cli.logFile) log.emplace(*cli.logFile);
  PortCheckSettings settings;
  settings.trace = cli.trace;
  settings.encoding = cli.encoding;
  if (log && log->Usable()) settings.log = &*log;

  int outputError = 0;
  const auto present = [&](const ScanRow& row) { outputError = PrintOutcome(row, cli.json, out); };

  ScanRow row;
  if (cli.action == CliOptions::Action::Demo) {
#ifdef _WIN32
    out.Err({"--demo needs a POSIX pseudo-terminal"});
    return exitcode::kUsage;
#else
    DemoRegister demo;
    PortToCheck port = NamedPort(demo.DevicePath());
    port.note = "demo register on " + demo.DevicePath();
    row = CheckPort(port, settings, present);
#endif
  } else {
    row = CheckPort(cli.port.port, settings, present);
  }
  // After the outcome, so that stderr's first line stays the outcome's; the log never changes it.
  if (log && !log->Warning().empty()) out.Err({"velbo7t-check: " + log->Warning()});
  if (cli.trace) out.Err(SplitLines(row.trace));
  if (outputError != 0) return OutputFailed(out, outputError);
  return exitcode::Of(row.outcome.kind);
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardStreams();
#ifdef _WIN32
  // The bytes written are the bytes meant: no CR added before a line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArgs parsed = ParseArgs(args);
  if (!parsed.options) {
    TextOutput out(TextEncoding::Console);
    std::vector<std::string> lines = {"velbo7t-check: " + parsed.error};
    for (const std::string& line : SplitLines(UsageText())) lines.push_back(line);
    out.Err(lines);
    return exitcode::kUsage;
  }
  const CliOptions& cli = *parsed.options;
  TextOutput out(cli.encoding);
  switch (cli.action) {
    case CliOptions::Action::Help:
      if (const int err = out.Out(SplitLines(HelpText()))) return OutputFailed(out, err);
      return exitcode::kIdentified;
    case CliOptions::Action::Version:
      if (const int err = out.Out({"velbo7t-check " VELBO_VERSION})) return OutputFailed(out, err);
      return exitcode::kIdentified;
    case CliOptions::Action::Check:
    case CliOptions::Action::Demo:
    case CliOptions::Action::List:
    case CliOptions::Action::Scan:
      break;
  }
  // Before the check starts any thread (the demo register's, a scan's).
  const SignalHandling signals(out);
  try {
    if (cli.action == CliOptions::Action::List) return RunList(cli, out);
    if (cli.action == CliOptions::Action::Scan) return RunScan(cli, out);
    return RunCheck(cli, out);
  } catch (const std::exception& e) {
    out.Err({std::string("velbo7t-check: ") + e.what()});
  } catch (...) {
    out.Err({"velbo7t-check: unexpected error"});
  }
  return exitcode::kInternal;
}
