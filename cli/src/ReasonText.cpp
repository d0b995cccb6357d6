#include "ReasonText.h"

#include "DiagnosisText.h"
#include "Messages.h"

std::string FailureText(const FailureWords& why, TextEncoding encoding) {
  // The values are the check's (Windows-1251: a device server's words may be anything); the
  // system's text is in the system's own character set.
  Sentence words = why.words;
  for (std::string& value : words.values) value = FromCp1251(value, encoding);
  const std::string said = Say(words);
  if (why.systemText.empty()) return said;
  return said + " (" + FromSystemText(why.systemText, encoding) + ")";
}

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
                             {std::to_string(attempt.baud), FailureText(attempt.why, encoding)}));
      break;
    case LinkCheckOutcome::Identified:
      if (outcome.versionAssumed)
        lines.push_back(Fill(tr("version {1} is assumed: the version query met {2}"),
                             {outcome.versionText, FailureText(outcome.versionWhy, encoding)}));
      break;
  }
  const std::string diagnosis = DiagnosisText(outcome);
  if (!diagnosis.empty()) lines.push_back(Fill(tr("diagnosis: {1}"), {diagnosis}));
  return lines;
}
