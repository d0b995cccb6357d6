#include "OutcomePrinter.h"

#include <string>
#include <system_error>
#include <vector>

#include "ExitCode.h"
#include "JsonOutput.h"
#include "LogFile.h"
#include "Messages.h"
#include "ReasonText.h"
#include "StableNames.h"
#include "TerminalText.h"
#include "text/Charset.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

void HoldStandardStreams() {
#ifndef _WIN32
  // A closed stdout's number would go to the next file opened, the port perhaps, and the result
  // with it. Read-only /dev/null in its place: a write there fails with EBADF, as on a closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
#endif
}

namespace {

// The program's name before each line, so that the lines stand out from the specified texts.
std::vector<std::string> Prefixed(const std::vector<std::string>& lines) {
  std::vector<std::string> prefixed;
  for (const std::string& line : lines) prefixed.push_back("velbo7t-check: " + line);
  return prefixed;
}

}  // namespace

int OutputFailed(TextOutput& out, int err) {
  out.Err({"velbo7t-check: " + Fill(tr("cannot write the result: {1}"),
                                    {text::SystemToUtf8(std::generic_category().message(err))})});
  return exitcode::kOutputFailed;
}

void SayLogProblem(const LogFile* log, TextOutput& out) {
  if (log == nullptr) return;
  const std::string problem = log->Warning();
  if (!problem.empty()) out.Err({"velbo7t-check: " + problem});
}

int PrintOutcome(const ScanRow& row, bool json, TextOutput& out) {
  if (json) return out.OutJson({OutcomeJson(row)});
  const LinkCheckOutcome& outcome = row.outcome;
  const std::vector<std::string> reasons = Prefixed(ReasonLines(row));
  if (outcome.kind == LinkCheckOutcome::Identified) {
    // A zero byte in the number would end the text for a terminal or the next program: blanks.
    // The register's other bytes may be anything: escaped before they join the two-line text, so
    // that a line feed of theirs cannot make a third line.
    const std::string number = Printable(ShownText(outcome.number), false);
    const int err =
        out.Out(SplitLines(text::Cp1251ToUtf8(ResultText(number, outcome.tableVersion))));
    if (!reasons.empty()) out.Err(reasons);
    return err;
  }
  std::vector<std::string> lines = SplitLines(text::Cp1251ToUtf8(outcome.text));
  if (lines.empty()) lines.emplace_back();
  lines.push_back("velbo7t-check: " +
                  Fill(tr("port {1}"), {ShownText(PortAndDevice(outcome.port, outcome.device))}));
  lines.insert(lines.end(), reasons.begin(), reasons.end());
  out.Err(lines);
  return 0;
}
