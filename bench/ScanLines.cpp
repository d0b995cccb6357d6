#include "ScanLines.h"

#include "Scan.h"

ScanLines::ScanLines(std::size_t count, const std::map<std::size_t, sim::RegisterConfig>& placed) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto it = placed.find(i);
    if (it != placed.end()) {
      registers_.push_back(std::make_unique<sim::VirtualRegister>(it->second));
      paths_.push_back(registers_.back()->SlavePath());
    } else {
      silent_.push_back(std::make_unique<PtyLine>());
      paths_.push_back(silent_.back()->Path());
    }
  }
}

void ScanEachIteration(benchmark::State& state, const std::vector<std::string>& ports,
                       std::size_t registers) {
  for (auto _ : state) {
    std::vector<PortArgument> arguments;
    for (const std::string& port : ports) arguments.push_back(ReadPortArgument(port));
    const std::vector<ScanRow> rows = ScanPorts(arguments, ScanSettings{});
    std::size_t found = 0;
    for (const ScanRow& row : rows) found += row.outcome.kind == LinkCheckOutcome::Identified;
    if (found != registers) state.SkipWithError("the scan did not find every register");
  }
}
