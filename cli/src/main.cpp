// velbo7t-check: the connection check from a terminal or a script.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "Args.h"
#include "Commands.h"
#include "DemoRegister.h"
#include "ExitCode.h"
#include "LogFile.h"
#include "Messages.h"
#include "OutcomePrinter.h"
#include "SignalHandling.h"
#include "TextOutput.h"
#include "check/LinkCheck.h"

namespace {

int RunCheck(const CliOptions& cli, TextOutput& out) {
  if (cli.action != CliOptions::Action::Demo)
    return RunPortCheck(cli, out, [&] { return cli.port.port; });
  // Declared outside the lambda so that the register outlives the call that makes it and lasts
  // until RunPortCheck has returned. It is made only when RunPortCheck asks for the port; asking
  // again would replace it.
  std::optional<DemoRegister> demo;
  return RunPortCheck(cli, out, [&] {
    demo.emplace();
    return demo->Port();
  });
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardStreams();
#ifdef _WIN32
  // The bytes written are the bytes meant: no CR added before a line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // The user's language, for a usage error as for the rest.
  UseMessages();
  // With argc 0 the range starts at argv itself and is empty, not one past its end.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArgs parsed = ParseArgs(args);
  if (!parsed.options) {
    // There are no options to read here, so the encoding comes from the parse result itself.
    TextOutput out(parsed.encoding);
    std::vector<std::string> lines = {"velbo7t-check: " + parsed.error};
    // Err takes lines without line feeds and would escape one left inside, so the usage text is
    // cut first.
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
    // These go on to the signal handling below; help and version have returned before it is set
    // up.
    case CliOptions::Action::Check:
    case CliOptions::Action::Demo:
    case CliOptions::Action::List:
    case CliOptions::Action::Scan:
    case CliOptions::Action::Wait:
      break;
  }
  // Before the check starts any thread (the demo register's, a scan's).
  const SignalHandling signals(out);
  // An exception from a command ends as one line on stderr. On every way out signals is destroyed
  // before out, which it was given.
  try {
    if (cli.action == CliOptions::Action::List) return RunList(cli, out);
    if (cli.action == CliOptions::Action::Scan) return RunScan(cli, out);
    if (cli.action == CliOptions::Action::Wait) return RunWait(cli, out);
    // Only Check and Demo are left here; RunCheck tells them apart.
    return RunCheck(cli, out);
  } catch (const std::exception& e) {
    out.Err({std::string("velbo7t-check: ") + e.what()});
  } catch (...) {
    out.Err({std::string("velbo7t-check: ") + tr("unexpected error")});
  }
  // Reached only from a handler, as each path through the try block returns.
  return exitcode::kInternal;
}
