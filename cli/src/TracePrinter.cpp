#include "TracePrinter.h"

#include <cstdio>

#include "TerminalText.h"
#include "DiagnosisText.h"

namespace {

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TracePrinter::TracePrinter(TextEncoding encoding)
    : encoding_(encoding), start_(std::chrono::steady_clock::now()) {}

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
  Add("error " + type + " code " + std::to_string(code) + ": " + FromCp1251(oneLine, encoding_));
}

void TracePrinter::OnLineErrors(int baud, std::uint32_t errors) {
  const std::string names = LineErrorNames(errors);
  Add("line errors at " + std::to_string(baud) + " baud: " + (names.empty() ? "none" : names));
}

void TracePrinter::OnNote(const std::string& text) { Add(text); }

std::string TracePrinter::Take() {
  std::string lines;
  lines.swap(lines_);
  return lines;
}

void TracePrinter::Add(const std::string& text) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%5lld ms] ", static_cast<long long>(ms));
  // Whatever a line quotes (a port name, a system's or the register's text) is escaped line by
  // line, so that the line feeds in the collected text are the trace's own.
  lines_ += stamp + Printable(text, IsUtf8Output(encoding_)) + "\n";
}
