// --scan: the ports' rows after every check has ended, as a table or one JSON object a line,
// with a progress line on a terminal's stderr while the checks run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ExitCode.h"
#include "JsonOutput.h"
#include "LogFile.h"
#include "OutcomePrinter.h"
#include "PortCommands.h"
#include "PortList.h"
#include "Scan.h"
#include "ScanTable.h"
#include "text/DecimalInt.h"

namespace {

// Why a listed port is not checked when no PORT is given: frames sent to the kernel's console
// would go to whatever sits there (a getty, a technician's terminal).
const char kConsoleReason[] = "the system console (checked only when named)";

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

std::string ProgressText(std::size_t done, std::size_t total) {
  return "velbo7t-check: checking " + std::to_string(total) +
         (total == 1 ? " port, " : " ports, ") + std::to_string(done) + " done";
}

// The limit of a port's check. VELBO7T_TEST_PORT_LIMIT_MS is a hook for the tests alone, which
// need a stuck driver given up sooner than 10 s more than once.
std::chrono::milliseconds PortTimeLimit() {
  const char* test = std::getenv("VELBO7T_TEST_PORT_LIMIT_MS");
  if (test == nullptr) return kPortTimeLimit;
  const std::optional<text::DecimalInt> ms = text::ParseDecimalInt(test);
  if (!ms || ms->outOfRange || ms->value <= 0) return kPortTimeLimit;
  return std::chrono::milliseconds(ms->value);
}

}  // namespace

int RunScan(const CliOptions& cli, TextOutput& out) {
  // Ports named are checked as asked; of the listed ones the console is left alone.
  std::vector<PortArgument> ports = cli.ports;
  if (ports.empty()) {
    for (const PortInfo& info : ListPorts()) {
      ports.push_back(ReadPortArgument(info.port));
      if (info.console) ports.back().leftAlone = kConsoleReason;
    }
    if (ports.empty()) {
      out.Err({"velbo7t-check: no serial ports found"});
      return exitcode::kNotOpened;
    }
  }
  const auto toCheck = static_cast<std::size_t>(std::count_if(
      ports.begin(), ports.end(), [](const PortArgument& port) { return port.leftAlone.empty(); }));

  // The log is opened before any port, as for a single check (LogFile.h).
  std::shared_ptr<LogFile> log;
  if (cli.logFile) log = std::make_shared<LogFile>(*cli.logFile);
  ScanSettings settings;
  settings.trace = cli.trace;
  if (log && log->Usable()) settings.log = log;
  settings.encoding = cli.encoding;
  settings.portTimeLimit = PortTimeLimit();

  ScanProgress onProgress;
  if (StderrIsTerminal() && toCheck > 0) {
    out.ShowProgress(ProgressText(0, toCheck));
    onProgress = [&out](std::size_t done, std::size_t total) {
      out.ShowProgress(ProgressText(done, total));
    };
  }
  const std::vector<ScanRow> rows = ScanPorts(ports, settings, onProgress);
  out.ClearProgress();

  int outputError = 0;
  if (cli.json) {
    std::vector<std::string> lines;
    for (const ScanRow& row : rows) lines.push_back(OutcomeJson(row));
    outputError = out.OutJson(lines);
  } else {
    outputError = out.Out(SplitLines(ScanTable(rows, cli.encoding)));
  }
  if (cli.trace) {
    for (const ScanRow& row : rows) {
      if (!row.skipped.empty()) continue;
      std::vector<std::string> lines = {"velbo7t-check: trace of " + ShownText(row.outcome.port)};
      for (const std::string& line : SplitLines(row.trace)) lines.push_back(line);
      out.Err(lines);
    }
  }
  if (log && !log->Warning().empty()) out.Err({"velbo7t-check: " + log->Warning()});
  const int status = outputError != 0 ? OutputFailed(out, outputError) : exitcode::OfScan(rows);
  // A port given up still has a thread in its driver: the process ends here, without waiting for
  // it in anything that runs at exit.
  if (std::any_of(rows.begin(), rows.end(), [](const ScanRow& row) { return row.givenUp; })) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
