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
#include "OutcomePrinter.h"
#include "PortCommands.h"
#include "PortList.h"
#include "Scan.h"
#include "ScanTable.h"
#include "TerminalText.h"
#include "text/DecimalInt.h"

namespace {

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// "velbo7t-check: checking 32 ports, 5 done", redrawn in place; Clear() blanks it out again.
class ProgressLine {
 public:
  void Show(std::size_t done, std::size_t total) {
    std::string text = "velbo7t-check: checking " + std::to_string(total) +
                       (total == 1 ? " port, " : " ports, ") + std::to_string(done) + " done";
    const std::size_t length = text.size();
    if (length < shown_) text.append(shown_ - length, ' ');
    WriteText(stderr, "\r" + text);
    shown_ = length;
  }
  void Clear() {
    if (shown_ == 0) return;
    WriteText(stderr, "\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
  }

 private:
  std::size_t shown_ = 0;
};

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

int RunScan(const CliOptions& cli) {
  std::vector<std::string> ports = cli.ports;
  if (ports.empty()) {
    for (const PortInfo& info : ListPorts()) ports.push_back(info.port);
    if (ports.empty()) {
      WriteText(stderr, "velbo7t-check: no serial ports found\n");
      return 2;
    }
  }

  // The log is opened before any port, as for a single check (LogFile.h).
  std::shared_ptr<LogFile> log;
  if (cli.logFile) log = std::make_shared<LogFile>(*cli.logFile);
  ScanSettings settings;
  settings.trace = cli.trace;
  if (log && log->Usable()) settings.logFile = cli.logFile;
  settings.logSink = log;
  settings.encoding = cli.encoding;
  settings.portTimeLimit = PortTimeLimit();

  ProgressLine progress;
  ScanProgress onProgress;
  if (StderrIsTerminal()) {
    progress.Show(0, ports.size());
    onProgress = [&progress](std::size_t done, std::size_t total) { progress.Show(done, total); };
  }
  const std::vector<ScanRow> rows = ScanPorts(ports, settings, onProgress);
  progress.Clear();

  std::string table;
  if (cli.json) {
    for (const ScanRow& row : rows) table += OutcomeJson(row.outcome) + "\n";
  } else {
    table = ScanTable(rows, cli.encoding);
  }
  const int outputError = WriteText(stdout, table);
  if (cli.trace) {
    for (const ScanRow& row : rows)
      WriteText(stderr,
                "velbo7t-check: trace of " + ShownText(row.outcome.port) + "\n" + row.trace);
  }
  if (log && !log->Warning().empty())
    WriteText(stderr,
              "velbo7t-check: " + Printable(log->Warning(), IsUtf8Output(cli.encoding)) + "\n");
  const int status = outputError != 0 ? OutputFailed(outputError) : ScanExitCode(rows);
  // A port given up still has a thread in its driver: the process ends here, without waiting for
  // it in anything that runs at exit.
  if (std::any_of(rows.begin(), rows.end(), [](const ScanRow& row) { return row.givenUp; })) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
