#include "ReasonText.h"

#include <utility>

#include "DiagnosisText.h"
#include "Messages.h"

namespace {

// The values come from the system and the command line (numbers, names, the system's own words
// for an error): in the system's character set.
Sentence InEncoding(Sentence words, TextEncoding encoding) {
  for (std::string& value : words.values) value = FromSystemText(value, encoding);
  for (Sentence& inner : words.said) inner = InEncoding(std::move(inner), encoding);
  return words;
}

}  // namespace

std::string OpenFailureText(const LinkCheckOutcome& outcome, TextEncoding encoding) {
  if (!outcome.openReason.empty()) return Say(InEncoding(outcome.openReason, encoding));
  return FromSystemText(outcome.systemMessage, encoding);
}

std::string FailureText(const FailureWords& why, TextEncoding encoding) {
  // The system's text is in the system's own character set.
  const std::string said = Say(InEncoding(why.words, encoding));
  if (why.systemText.empty()) return said;
  return said + " (" + FromSystemText(why.systemText, encoding) + ")";
}

std::vector<std::string> ReasonLines(const ScanRow& row, TextEncoding encoding) {
  const LinkCheckOutcome& outcome = row.outcome;
  std::vector<std::string> lines;
  switch (outcome.kind) {
    case LinkCheckOutcome::OpenFailed:
      lines.push_back(ShownText(outcome.device) + ": " + OpenFailureText(outcome, encoding));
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
