#include "ReasonText.h"

#include "DiagnosisText.h"
#include "Messages.h"

std::vector<std::string> ReasonLines(const ScanRow& row, TextEncoding encoding) {
  const LinkCheckOutcome& outcome = row.outcome;
  std::vector<std::string> lines;
  switch (outcome.kind) {
    case LinkCheckOutcome::OpenFailed:
      lines.push_back(ShownText(outcome.device) + ": " +
                      FromSystemText(outcome.systemMessage, encoding));
      for (const std::string& hint : row.hints) lines.push_back(Fill(tr("hint: {1}"), {hint}));
      break;
    case LinkCheckOutcome::LinkFailed:
      for (const LinkAttempt& attempt : outcome.attempts)
        lines.push_back(Fill(tr("at {1} baud: {2}"),
                             {std::to_string(attempt.baud), FromCp1251(attempt.error, encoding)}));
      break;
    case LinkCheckOutcome::Identified:
      if (outcome.versionAssumed)
        lines.push_back(Fill(tr("version {1} is assumed: the version query met {2}"),
                             {outcome.versionText, FromCp1251(outcome.versionError, encoding)}));
      break;
  }
  const std::string diagnosis = DiagnosisText(outcome);
  if (!diagnosis.empty()) lines.push_back(Fill(tr("diagnosis: {1}"), {diagnosis}));
  return lines;
}
