/*
 * Checks one port and prints the outcome from a callback during the check, then reports log
 * trouble, trace and metrics, and gives the exit code.
 */
#include "Commands.h"

#include <optional>

#include "CheckPort.h"
#include "ExitCode.h"
#include "LogFile.h"
#include "MetricsFile.h"
#include "OutcomePrinter.h"

int RunPortCheck(const CliOptions& cli, TextOutput& out, const std::function<PortToCheck()>& port) {
  std::optional<LogFile> log;
  if (cli.logFile) log.emplace(*cli.logFile);
  PortCheckSettings settings;
  settings.trace = cli.trace;
  // With an unusable log the pointer stays null and the check runs without one.
  if (log && log->Usable()) settings.log = &*log;

  int outputError = 0;
  const ScanRow row = CheckPort(port(), settings, [&](const ScanRow& shown) {
    outputError = PrintOutcome(shown, cli.json, out);
  });
  // After the outcome, so that stderr's first line stays the outcome's; the log never changes it.
  SayLogProblem(log ? &*log : nullptr, out);
  if (cli.trace) out.Err(SplitLines(row.trace));
  // A failed print outranks the metrics file and the check's status.
  if (outputError != 0) return OutputFailed(out, outputError);
  if (const int metrics = WriteMetricsFile(cli, out, {row})) return metrics;
  return exitcode::Of(row.outcome.kind);
}
