// What the scan benchmarks share: their lines (a virtual register where one is placed, a silent
// pseudo-terminal everywhere else) and the timed scan that must find every register.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PtyLine.h"
#include "sim/VirtualRegister.h"

class ScanLines {
 public:
  ScanLines(std::size_t count, const std::map<std::size_t, sim::RegisterConfig>& placed);
  // The lines' devices, in order.
  const std::vector<std::string>& Paths() const { return paths_; }
  std::size_t Registers() const { return registers_.size(); }

 private:
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers_;
  std::vector<std::unique_ptr<PtyLine>> silent_;  // nobody answers
  std::vector<std::string> paths_;
};

// Scans `ports` once an iteration; an error unless each scan finds `registers` registers and
// every other port silent.
void ScanEachIteration(benchmark::State& state, const std::vector<std::string>& ports,
                       std::size_t registers);
