#include "CheckPort.h"

#include "TracePrinter.h"

ScanRow CheckPort(const PortToCheck& port, const PortCheckSettings& settings,
                  const RowPresenter& present) {
  TracePrinter trace(settings.encoding);
  LinkCheckOptions options;
  options.log = settings.log;
  options.trace = settings.trace ? &trace : nullptr;

  ScanRow row;
  row.outcome = RunLinkCheck(
      port,
      [&](const LinkCheckOutcome& outcome) {
        row.outcome = outcome;
        row.busy = FindHolding(outcome);
        if (present) present(row);
      },
      options);
  if (settings.trace) row.trace = trace.Take();
  return row;
}
