#include "TracePrinter.h"

#include <cstdio>

#include "Messages.h"
#include "TerminalText.h"
#include "ReasonText.h"
#include "serial/MiniCom.h"
#include "winapi.h"

namespace {

// "[  123 ms] ": the time since the trace began.
std::string Stamp(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%5lld ms] ", static_cast<long long>(ms));
  return stamp;
}

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TracePrinter::TracePrinter() : start_(std::chrono::steady_clock::now()) {}

void TracePrinter::OnSetupPort(int baud) { Add("setup " + std::to_string(baud) + " baud"); }

void TracePrinter::OnFrame(bool tx, const std::uint8_t* bytes, std::uint32_t count) {
  std::string line = tx ? "TX" : "RX";
  if (count == 0) line += " (nothing)";
  for (std::uint32_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(bytes[i]));
    line += hex;
  }
  Add(line);
}

void TracePrinter::OnError(const std::string& type, int code, const std::string& text) {
  // System texts end in CR LF; inside they may hold more, which would break the one-line rule.
  std::string oneLine = TrimLineEnd(text);
  for (char& c : oneLine)
    if (c == '\r' || c == '\n') c = ' ';
  Add("error " + type + " code " + std::to_string(code) + ": " + oneLine);
}

void TracePrinter::OnLineErrors(int baud, std::uint32_t errors) {
  const std::string names = LineErrorNames(errors);
  Add("line errors at " + std::to_string(baud) + " baud: " + (names.empty() ? "none" : names));
}

void TracePrinter::OnNote(const std::string& text) { Add(text); }

void TracePrinter::OnNoLockFile(const std::string& file, std::uint32_t error) {
  Add(Fill(tr("the port is used without its lock file {1}, which could not be taken: {2}"),
           {file, TrimLineEnd(SysErrorText(error))}));
}

std::string TracePrinter::Take() {
  EndRepeats();
  if (leftOut_ > 0) {
    lines_ += Stamp(start_, std::chrono::steady_clock::now()) +
              Fill(trn("... {1} more line left out: the trace keeps at most {2} KiB",
                       "... {1} more lines left out: the trace keeps at most {2} KiB", leftOut_),
                   {std::to_string(leftOut_), std::to_string(kLimitKib)}) +
              "\n";
  }
  leftOut_ = 0;
  last_.reset();
  std::string lines;
  lines.swap(lines_);
  return lines;
}

void TracePrinter::Add(const std::string& text) {
  if (leftOut_ > 0) {
    ++leftOut_;
    return;
  }
  const TimePoint now = std::chrono::steady_clock::now();
  if (last_ && text == *last_) {
    ++repeats_;
    lastRepeat_ = now;
    return;
  }
  EndRepeats();
  last_ = text;
  Keep(text, now);
}

void TracePrinter::EndRepeats() {
  if (repeats_ == 0) return;
  Keep(Fill(trn("... {1} more of the same", "... {1} more of the same", repeats_),
            {std::to_string(repeats_)}),
       lastRepeat_, repeats_);
  repeats_ = 0;
}

void TracePrinter::Keep(const std::string& text, TimePoint at, unsigned long stands) {
  // Whatever a line quotes (a port name, a system's or the register's text) has its control
  // characters escaped line by line, so that the line feeds in the collected text are the trace's
  // own; the writer escapes the rest as the output needs.
  const std::string line = Stamp(start_, at) + Printable(text, false) + "\n";
  if (leftOut_ > 0 || lines_.size() + line.size() > kLimitKib * 1024) {
    leftOut_ += stands;
    return;
  }
  lines_ += line;
}
