#include "OutcomePrinter.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "JsonOutput.h"
#include "ReasonText.h"
#include "TerminalText.h"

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

// The program's name before each line, so that the lines stand out from the specified texts. The
// lines quote the system and the register: their control characters are shown, not sent.
std::string Prefixed(const std::vector<std::string>& lines, TextEncoding encoding) {
  std::string text;
  for (const std::string& line : lines)
    text += "velbo7t-check: " + Printable(line, IsUtf8Output(encoding)) + "\n";
  return text;
}

}  // namespace

int WriteText(std::FILE* out, const std::string& text) {
  errno = 0;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) == 0 && written == text.size()) return 0;
  const int err = errno != 0 ? errno : EIO;
  std::clearerr(out);
  return err;
}

int OutputFailed(int err) {
  WriteText(stderr, "velbo7t-check: cannot write the result: " +
                        std::generic_category().message(err) + "\n");
  return 74;
}

int PrintOutcome(const LinkCheckOutcome& outcome, bool json, TextEncoding encoding) {
  if (json) return WriteText(stdout, OutcomeJson(outcome) + "\n");
  const std::string reasons = Prefixed(ReasonLines(outcome, encoding), encoding);
  if (outcome.kind == LinkCheckOutcome::Identified) {
    // A zero byte in the number would end the text for a terminal or the next program: blanks.
    // The register's other bytes may be anything: its control characters are shown, not sent.
    const std::string number = Printable(ShownText(outcome.number), false);
    const int err =
        WriteText(stdout, FromCp1251(ResultText(number, outcome.tableVersion), encoding) + "\n");
    if (!reasons.empty()) WriteText(stderr, reasons);
    return err;
  }
  WriteText(stderr, FromCp1251(outcome.text, encoding) + "\nvelbo7t-check: port " +
                        Printable(ShownText(outcome.port), IsUtf8Output(encoding)) + "\n" +
                        reasons);
  return 0;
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
