/*
 * Runs one link check and gathers its outcome, holder, hints, timing and trace into a row. The row
 * is completed for printing inside RunLinkCheck's callback, and the rest is added after it
 * returns.
 */
#include "CheckPort.h"

#include "ReasonText.h"
#include "TracePrinter.h"
#include "device/EventLog.h"

namespace {

// The diagnosis as a record of the event log, after the device's own records.
void LogDiagnosis(CVelboLogSink& log, const LinkCheckOutcome& outcome) {
  // No diagnosis, no record.
  if (outcome.diagnosis.code == DiagnosisCode::None) return;
  try {
    log.Append(LogLineNow(std::string("Diagnosis=") + DiagnosisCodeName(outcome.diagnosis.code) +
                          ", Text=" + DiagnosisText(outcome) + "\n"));
  } catch (...) {
    // A lost log line never turns into an error.
  }
}

}  // namespace

ScanRow CheckPort(const PortToCheck& port, const PortCheckSettings& settings,
                  const RowPresenter& present) {
  TracePrinter trace;
  LinkCheckOptions options;
  options.log = settings.log;
  options.trace = settings.trace ? &trace : nullptr;

  const auto start = std::chrono::steady_clock::now();
  ScanRow row;
  row.outcome = RunLinkCheck(
      port,
      [&](const LinkCheckOutcome& outcome) {
        // Set here already, because the presenter reads the row before RunLinkCheck returns.
        row.outcome = outcome;
        row.busy = FindHolding(outcome);
        // Needs row.busy, so the holder is looked up first.
        row.hints = OpenFailureHints(outcome, row.busy);
        if (present) present(row);
      },
      options);
  // Includes the time the presenter took.
  row.took = std::chrono::steady_clock::now() - start;
  row.ended = std::chrono::system_clock::now();
  if (settings.log) LogDiagnosis(*settings.log, row.outcome);
  if (settings.trace) row.trace = trace.Take();
  return row;
}
