#include "OutcomePrinter.h"

#include <cstdio>
#include <string>

#include "JsonOutput.h"
#include "ReasonText.h"

namespace {

// The program's name before each line, so that the lines stand out from the specified texts.
std::string Prefixed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "velbo7t-check: " + line + "\n";
  return text;
}

}  // namespace

void WriteText(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

void PrintOutcome(const LinkCheckOutcome& outcome, bool json, TextEncoding encoding) {
  if (json) {
    WriteText(stdout, OutcomeJson(outcome) + "\n");
    return;
  }
  const std::string reasons = Prefixed(ReasonLines(outcome, encoding));
  if (outcome.kind == LinkCheckOutcome::Identified) {
    // A zero byte in the number would end the text for a terminal or the next program: blanks.
    WriteText(stdout, FromCp1251(ShownText(outcome.text), encoding) + "\n");
    if (!reasons.empty()) WriteText(stderr, reasons);
    return;
  }
  WriteText(stderr, FromCp1251(outcome.text, encoding) + "\nvelbo7t-check: port " +
                    ShownText(outcome.port) + "\n" + reasons);
}

int ExitCodeOf(LinkCheckOutcome::Kind kind) {
  switch (kind) {
    case LinkCheckOutcome::Identified:
      return 0;
    case LinkCheckOutcome::LinkFailed:
      return 1;
    case LinkCheckOutcome::OpenFailed:
      break;
  }
  return 2;
}
