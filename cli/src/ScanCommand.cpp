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

#include "JsonOutput.h"
#include "LogFile.h"
#include "Messages.h"
#include "OutcomePrinter.h"
#include "PortCommands.h"
#include "PortList.h"
#include "Scan.h"
#include "ScanTable.h"
#include "text/DecimalInt.h"

namespace {

// Why a listed port is not checked when no PORT is given: frames sent to the kernel's console
// would go to whatever sits there (a getty, a technician's terminal).
const char kConsoleReason[] = N_("the system console (checked only when named)");

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

std::string ProgressText(std::size_t done, std::size_t total) {
  return "velbo7t-check: " +
         Fill(trn("checking {1} port, {2} done", "checking {1} ports, {2} done", total),
              {std::to_string(total), std::to_string(done)});
}

std::string RowJson(const ScanRow& row) {
  if (row.skipped.empty()) return OutcomeJson(row);
  nlohmann::ordered_json object;
  object["outcome"] = "skipped";
  object["port"] = row.outcome.port;
  object["reason"] = row.skipped;
  AddPortHex(object, row.outcome.port);
  return JsonText(object);
}

// The rows of the ports checked, with a row of its own for each port left alone, in the order of
// `ports`.
std::vector<ScanRow> Merged(const std::vector<std::string>& ports,
                            const std::vector<std::string>& skipped,
                            const std::vector<ScanRow>& checked) {
  std::vector<ScanRow> rows;
  std::size_t next = 0;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (skipped[i].empty()) {
      rows.push_back(checked[next++]);
      continue;
    }
    ScanRow row;
    row.outcome.kind = LinkCheckOutcome::OpenFailed;
    row.outcome.port = ports[i];
    row.skipped = skipped[i];
    rows.push_back(std::move(row));
  }
  return rows;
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
  std::vector<std::string> ports = cli.ports;
  std::vector<std::string> skipped(ports.size());
  if (ports.empty()) {
    for (const PortInfo& info : ListPorts()) {
      ports.push_back(info.port);
      skipped.push_back(info.console ? tr(kConsoleReason) : "");
    }
    if (ports.empty()) {
      out.Err({std::string("velbo7t-check: ") + tr("no serial ports found")});
      return 2;
    }
  }
  std::vector<std::string> toCheck;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (skipped[i].empty()) toCheck.push_back(ports[i]);

  // The log is opened before any port, as for a single check (LogFile.h).
  std::shared_ptr<LogFile> log;
  if (cli.logFile) log = std::make_shared<LogFile>(*cli.logFile);
  ScanSettings settings;
  settings.trace = cli.trace;
  if (log && log->Usable()) settings.log = log;
  settings.encoding = cli.encoding;
  settings.portTimeLimit = PortTimeLimit();

  ScanProgress onProgress;
  if (StderrIsTerminal() && !toCheck.empty()) {
    out.ShowProgress(ProgressText(0, toCheck.size()));
    onProgress = [&out](std::size_t done, std::size_t total) {
      out.ShowProgress(ProgressText(done, total));
    };
  }
  const std::vector<ScanRow> rows =
      Merged(ports, skipped, ScanPorts(toCheck, settings, onProgress));
  out.ClearProgress();

  int outputError = 0;
  if (cli.json) {
    std::vector<std::string> lines;
    for (const ScanRow& row : rows) lines.push_back(RowJson(row));
    outputError = out.OutJson(lines);
  } else {
    outputError = out.Out(SplitLines(ScanTable(rows, cli.encoding)));
  }
  if (cli.trace) {
    for (const ScanRow& row : rows) {
      if (!row.skipped.empty()) continue;
      std::vector<std::string> lines = {"velbo7t-check: " +
                                        Fill(tr("trace of {1}"), {ShownText(row.outcome.port)})};
      for (const std::string& line : SplitLines(row.trace)) lines.push_back(line);
      out.Err(lines);
    }
  }
  if (log && !log->Warning().empty()) out.Err({"velbo7t-check: " + log->Warning()});
  const int status = outputError != 0 ? OutputFailed(out, outputError) : ScanExitCode(rows);
  // A port given up still has a thread in its driver: the process ends here, without waiting for
  // it in anything that runs at exit.
  if (std::any_of(rows.begin(), rows.end(), [](const ScanRow& row) { return row.givenUp; })) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
