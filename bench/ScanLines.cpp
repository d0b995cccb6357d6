#include "ScanLines.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Scan.h"

namespace {

// This process's threads now, from /proc/self/status; 0 when it cannot be read.
long ThreadsNow() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  return 0;
}

// The most threads seen at once while it lives, looked at every millisecond on a thread of its
// own: a scan's workers live as long as their checks' time-outs, hundreds of milliseconds.
class ThreadPeak {
 public:
  ThreadPeak()
      : watch_([this] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), ThreadsNow());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ThreadPeak() { Stop(); }
  ThreadPeak(const ThreadPeak&) = delete;
  ThreadPeak& operator=(const ThreadPeak&) = delete;
  // The peak, the watching thread itself not counted.
  long Stop() {
    stop_ = true;
    if (watch_.joinable()) watch_.join();
    return peak_ - 1;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread watch_;
};

}  // namespace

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
  long threads = 0;
  for (auto _ : state) {
    std::vector<PortArgument> arguments;
    for (const std::string& port : ports) arguments.push_back(ReadPortArgument(port));
    ThreadPeak peak;
    const std::vector<ScanRow> rows = ScanPorts(arguments, ScanSettings{});
    threads = std::max(threads, peak.Stop());
    std::size_t found = 0, silent = 0;
    for (const ScanRow& row : rows) {
      found += row.outcome.kind == LinkCheckOutcome::Identified;
      silent += row.outcome.kind == LinkCheckOutcome::LinkFailed;
    }
    if (found != registers) state.SkipWithError("the scan did not find every register");
    // Every other line is silent: a port not opened (a server refusing) was not checked.
    if (found + silent != rows.size()) state.SkipWithError("a port was not checked");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_threads"] = static_cast<double>(threads);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB there
}
