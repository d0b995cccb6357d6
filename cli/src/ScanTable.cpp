#include "ScanTable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "TerminalText.h"

namespace {

const char* OutcomeWords(LinkCheckOutcome::Kind kind) {
  switch (kind) {
    case LinkCheckOutcome::Identified:
      return "identified";
    case LinkCheckOutcome::LinkFailed:
      return "no link";
    case LinkCheckOutcome::OpenFailed:
      break;
  }
  return "cannot open";
}

// A cell: its text for the output and its width in characters.
struct Cell {
  std::string text;
  std::size_t width;
};

Cell Plain(std::string text) {
  const std::size_t width = text.size();
  return {std::move(text), width};
}

}  // namespace

std::string ScanTable(const std::vector<ScanRow>& rows, TextEncoding encoding) {
  std::vector<std::vector<Cell>> lines;
  lines.push_back(
      {Plain("PORT"), Plain("OUTCOME"), Plain("KKM NUMBER"), Plain("VERSION"), Plain("BAUD")});
  for (const ScanRow& row : rows) {
    const LinkCheckOutcome& o = row.outcome;
    const bool identified = o.kind == LinkCheckOutcome::Identified;
    // One Windows-1251 byte is one character, whatever the output encoding makes of it.
    const std::string number = ShownText(o.number);
    lines.push_back({Plain(ShownText(o.port)), Plain(OutcomeWords(o.kind)),
                     identified ? Cell{FromCp1251(number, encoding), number.size()} : Plain("-"),
                     Plain(identified ? o.versionText : "-"),
                     Plain(identified ? std::to_string(o.baud) : "-")});
  }
  std::vector<std::size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].width);

  std::string table;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto& line = lines[l];
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += line[c].text;
      if (c + 1 < line.size()) text.append(widths[c] - line[c].width + 2, ' ');
    }
    // A port given up says why after its cells: it is not the system's "cannot open".
    if (l > 0 && rows[l - 1].givenUp) text += "  " + rows[l - 1].outcome.systemMessage;
    table += text + "\n";
  }
  return table;
}
