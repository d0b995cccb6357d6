// --scan: the ports' rows after every check has ended, as a table or one JSON object a line,
// with a progress line on a terminal's stderr while the checks run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ExitCode.h"
#include "JsonArray.h"
#include "JsonOutput.h"
#include "LogFile.h"
#include "Messages.h"
#include "MetricsFile.h"
#include "OutcomePrinter.h"
#include "Commands.h"
#include "PortList.h"
#include "Scan.h"
#include "ScanTable.h"
#include "serial/KeptLine.h"
#include "text/DecimalInt.h"

const char kConsoleReason[] = N_("the system console (checked only when named)");

namespace {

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

// The limit of a port's check. VELBO7T_TEST_PORT_LIMIT_MS is a hook for the tests alone, which
// need a stuck driver given up sooner than 10 s more than once.
std::chrono::milliseconds PortTimeLimit() {
  const char* test = std::getenv("VELBO7T_TEST_PORT_LIMIT_MS");
  if (test == nullptr) return kPortTimeLimit;
  const std::optional<text::DecimalInt> ms = text::ParseDecimalInt(test);
  if (!ms || ms->outOfRange || ms->value <= 0) return kPortTimeLimit;
  return std::chrono::milliseconds(ms->value);
}

std::vector<std::string> TraceLines(const ScanRow& row) {
  std::vector<std::string> lines = {"velbo7t-check: " +
                                    Fill(tr("trace of {1}"), {ShownText(row.outcome.port)})};
  for (const std::string& line : SplitLines(row.trace)) lines.push_back(line);
  return lines;
}

// --kkm: the first row with the number asked for is printed as soon as its check ends, on that
// check's thread; every port still being checked goes back as on any stop (line settings,
// exclusive use, lock), and the process ends there with 0. The progress line shares its lock, so
// that none comes after the row.
class StopAtNumber {
 public:
  StopAtNumber(const CliOptions& cli, TextOutput& out, const LogFile* log)
      : cli_(cli), out_(out), log_(log) {}

  void Checked(const ScanRow& row) {
    if (!HasKkmNumber(row, *cli_.kkm)) return;
    // Held to the end: a second register of the number waits here until the process is gone.
    mutex_.lock();
    if (finished_) {  // a check given up that ended after all: the table is out already
      mutex_.unlock();
      return;
    }
    out_.ClearProgress();
    const int err = cli_.json ? out_.OutJson(JsonLines({OutcomeJson(row)}, cli_.jsonArray))
                              : out_.Out(SplitLines(ScanTable({row}, out_.OutEncoding())));
    if (cli_.trace) out_.Err(TraceLines(row));
    SayLogProblem(log_, out_);
    RestoreAllLines();
    const int status = err != 0 ? OutputFailed(out_, err) : exitcode::kIdentified;
    std::fflush(nullptr);
    std::_Exit(status);
  }

  // The scan's own rows are printed from here on.
  void Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }

  void Progress(std::size_t done, std::size_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_.ShowProgress(ProgressText(done, total));
  }

 private:
  const CliOptions& cli_;
  TextOutput& out_;
  const LogFile* log_;  // --log's, if any
  std::mutex mutex_;
  bool finished_ = false;
};

}  // namespace

int RunScan(const CliOptions& cli, TextOutput& out) {
  // Ports named are checked as asked; of the listed ones the console is left alone.
  std::vector<PortArgument> ports = cli.ports;
  if (ports.empty()) {
    for (const PortInfo& info : ListPorts()) {
      ports.push_back(ReadPortArgument(info.port));
      if (info.console) ports.back().leftAlone = tr(kConsoleReason);
    }
    if (ports.empty()) {
      out.Err({std::string("velbo7t-check: ") + tr("no serial ports found")});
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
  settings.portTimeLimit = PortTimeLimit();

  StopAtNumber stop(cli, out, log.get());
  if (cli.kkm) settings.checked = [&stop](const ScanRow& row) { stop.Checked(row); };

  ScanProgress onProgress;
  if (StderrIsTerminal() && toCheck > 0) {
    out.ShowProgress(ProgressText(0, toCheck));
    onProgress = [&stop](std::size_t done, std::size_t total) { stop.Progress(done, total); };
  }
  const std::vector<ScanRow> rows = ScanPorts(ports, settings, onProgress);
  stop.Finish();
  out.ClearProgress();

  int outputError = 0;
  if (cli.json) {
    std::vector<std::string> lines;
    for (const ScanRow& row : rows) lines.push_back(OutcomeJson(row));
    outputError = out.OutJson(JsonLines(std::move(lines), cli.jsonArray));
  } else {
    outputError = out.Out(SplitLines(ScanTable(rows, out.OutEncoding())));
  }
  if (cli.trace) {
    for (const ScanRow& row : rows) {
      if (!row.skipped.empty()) continue;
      out.Err(TraceLines(row));
    }
  }
  SayLogProblem(log.get(), out);
  // Every check ended without the number asked for.
  if (cli.kkm && outputError == 0)
    out.Err(
        {"velbo7t-check: " + Fill(tr("no register with KKM number {1}"), {ShownText(*cli.kkm)})});
  int status = outputError != 0 ? OutputFailed(out, outputError) : exitcode::OfScan(rows);
  if (cli.kkm && outputError == 0) status = exitcode::kNoLink;
  if (const int metrics = WriteMetricsFile(cli, out, rows); metrics != 0 && outputError == 0)
    status = metrics;
  // A port given up still has a thread in its driver: the process ends here, without waiting for
  // it in anything that runs at exit, its lock files removed as on any stop.
  if (std::any_of(rows.begin(), rows.end(), [](const ScanRow& row) { return row.givenUp; })) {
    RestoreAllLines();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
