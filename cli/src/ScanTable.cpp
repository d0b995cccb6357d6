/*
 * Works in two passes: each row first becomes a line of cells already escaped for the output, and
 * only then are column widths taken and padding added. The order matters, because escaping can
 * change a text's length and a width measured before it would misalign the columns. The outcome
 * and reason helpers both look at `skipped` before the outcome's kind, so a skipped row's kind
 * never decides its words. The header passes through the same cells as the rows, so translated
 * headings count towards the widths too.
 */
#include "ScanTable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ReasonText.h"
#include "OpenHints.h"
#include "Messages.h"
#include "StableNames.h"
#include "text/Charset.h"

namespace {

const char kAssumedMark[] = "*";

const char* OutcomeWords(const ScanRow& row) {
  if (!row.skipped.empty()) return tr("skipped");
  switch (row.outcome.kind) {
    case LinkCheckOutcome::Identified:
      return tr("identified");
    case LinkCheckOutcome::LinkFailed:
      return tr("no link");
    // Leaves the switch for the final return, which also gives words to a kind that matches no
    // case.
    case LinkCheckOutcome::OpenFailed:
      break;
  }
  return tr("cannot open");
}

// Why a row is as it is: what kept the port closed, the diagnosis's short form or else what ended
// the first attempt (as the JSON's attempts say), or why the port was left alone.
std::string ReasonWords(const ScanRow& row) {
  if (!row.skipped.empty()) return row.skipped;
  const LinkCheckOutcome& o = row.outcome;
  const std::string diagnosis = DiagnosisShort(o);
  switch (o.kind) {
    case LinkCheckOutcome::Identified:
      if (!diagnosis.empty()) return diagnosis;
      break;
    case LinkCheckOutcome::LinkFailed:
      if (!diagnosis.empty()) return diagnosis;
      // front() on an empty list is undefined, hence the check; with neither diagnosis nor
      // attempts the reason is "-".
      if (!o.attempts.empty()) return FailureText(o.attempts.front().why);
      break;
    case LinkCheckOutcome::OpenFailed:
      // A known holder of the port takes precedence over the system's message.
      if (const auto holder = BusyHolder(row.busy)) return InUseWords(*holder);
      if (!o.systemMessage.empty()) return OpenFailureText(o);
      break;
  }
  return "-";
}

// A cell: its escaped text for the output and its width in characters.
struct Cell {
  std::string text;
  std::size_t width;
};

class CellMaker {
 public:
  explicit CellMaker(const OutputEncoding& output) : output_(output) {}
  Cell operator()(const std::string& text) const {
    Cell cell{output_.Shown(text), 0};
    cell.width = OutputEncoding::Width(cell.text);
    return cell;
  }

 private:
  // Held by reference, so the encoding must outlive the maker.
  const OutputEncoding& output_;
};

}  // namespace

std::string ScanTable(const std::vector<ScanRow>& rows, const OutputEncoding& output) {
  const CellMaker cell(output);
  std::vector<std::vector<Cell>> lines;
  lines.push_back({cell(tr("PORT")), cell(tr("OUTCOME")), cell(tr("KKM NUMBER")),
                   cell(tr("VERSION")), cell(tr("BAUD")), cell(tr("REASON"))});
  bool anyAssumed = false;
  for (const ScanRow& row : rows) {
    const LinkCheckOutcome& o = row.outcome;
    // Number, version and baud are shown only under this condition; a skipped row gets "-" even if
    // its kind says Identified.
    const bool identified = row.skipped.empty() && o.kind == LinkCheckOutcome::Identified;
    const bool assumed = identified && o.versionAssumed;
    anyAssumed = anyAssumed || assumed;
    lines.push_back({cell(ShownText(PortAndDevice(o.port, o.device))), cell(OutcomeWords(row)),
                     cell(identified ? text::Cp1251ToUtf8(ShownText(o.number)) : "-"),
                     cell(identified ? o.versionText + (assumed ? kAssumedMark : "") : "-"),
                     cell(identified ? std::to_string(o.baud) : "-"), cell(ReasonWords(row))});
  }
  std::vector<std::size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].width);

  std::string table;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += line[c].text;
      // The widest cell bounds the subtraction, so it cannot wrap below zero: width 4 in a column
      // of 12 gets 10 blanks. The last column gets none, so padding adds no trailing blanks.
      if (c + 1 < line.size()) text.append(widths[c] - line[c].width + 2, ' ');
    }
    table += text + "\n";
  }
  if (anyAssumed)
    table += std::string(kAssumedMark) + " " +
             tr("assumed: the register did not tell its version (its version query failed), and "
                "table version 300 is taken") +
             "\n";
  return table;
}
