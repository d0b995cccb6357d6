/*
 * Reads VELBO_SCENARIOS_FILE once and serves its rows by name. ReadScenarios skips empty lines and
 * those starting with '#' and gives the rest to RowOf; one malformed row throws, so no scenario
 * can be had from such a file.
 */
#include "Scenarios.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

Scenario RowOf(const std::string& line) {
  std::istringstream words(line);
  Scenario s;
  std::string port;
  // Three words, then the rest of the line with its blanks: "A 7 - --kkm 20071234" gives port 7,
  // locale "-" and options "--kkm 20071234".
  if (!(words >> s.name >> port >> s.locale) || !std::getline(words >> std::ws, s.options) ||
      s.options.empty())
    throw std::runtime_error("scenarios.txt: not NAME COM LOCALE OPTIONS: " + line);
  if (port != "-") {
    std::size_t used = 0;
    s.port = std::stoi(port, &used);
    // stoi stops at the first character that is no digit: "7x" gives 7 with used 1 against a size
    // of 2, and is refused.
    if (used != port.size() || s.port < 0 || s.port > 255)
      throw std::runtime_error("scenarios.txt: COM is no port number: " + line);
  }
  if (s.locale == "-") s.locale.clear();
  return s;
}

std::vector<Scenario> ReadScenarios() {
  std::ifstream in(VELBO_SCENARIOS_FILE);
  if (!in) throw std::runtime_error("cannot read " + std::string(VELBO_SCENARIOS_FILE));
  std::vector<Scenario> rows;
  for (std::string line; std::getline(in, line);) {
    // A file with CR LF ends would otherwise leave '\r' at the end of the options.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    rows.push_back(RowOf(line));
  }
  if (rows.empty()) throw std::runtime_error(std::string(VELBO_SCENARIOS_FILE) + " holds no row");
  return rows;
}

}  // namespace

std::vector<std::string> WordsOf(const std::string& options) {
  std::istringstream in(options);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> Scenario::Words() const { return WordsOf(options); }

std::string Scenario::Option(const std::string& flag) const {
  const std::vector<std::string> words = Words();
  // Stops one short of the end: a flag that is the last word has no value and gives an empty
  // string.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == flag) return words[i + 1];
  return {};
}

const std::vector<Scenario>& Scenarios() {
  // If reading throws, the static stays unset and the next call reads the file again.
  static const std::vector<Scenario> rows = ReadScenarios();
  return rows;
}

const Scenario& ScenarioNamed(const std::string& name) {
  for (const Scenario& s : Scenarios())
    if (s.name == name) return s;
  throw std::invalid_argument("no scenario " + name + " in scenarios.txt");
}
