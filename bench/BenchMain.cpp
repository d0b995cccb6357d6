// Runs every benchmark of bench/ in one run and checks the ratios they promise: the program fails
// when a ratio is above its limit or a benchmark failed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps the mean wall time of each benchmark (by name and argument) besides showing it as usual.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const benchmark::BenchmarkName& name = run.run_name;
      times[name.function_name + (name.args.empty() ? "" : "/" + name.args)] =
          run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

const struct {
  const char* measured;
  const char* against;
  const char* what;
  double limit;
  const char* plus = nullptr;  // set: measured against the sum of `against` and this
} kRatios[] = {
    {"ScanOf256Ports", "OneCheckOnASilentLine", "scan of 256 ports / one silent check", 1.5},
    {"ScanOf1024Ports", "OneCheckOnASilentLine", "scan of 1,024 silent ports / one silent check",
     1.2},
    {"OneCheckOnASilentLineDiagnosed", "OneCheckOnASilentLine",
     "a silent check with its diagnosis printed / without", 1.05},
    {"ScanOf32RemotePorts", "OneCheckOnASilentLine",
     "scan of 32 rfc2217:// ports / one silent local check", 1.5},
    {"ScanOf1024MixedPorts", "OneCheckOnASilentLine",
     "scan of 1,024 silent ports, one in eight rfc2217:// / one silent local check", 1.2},
    {"CheckThroughSer2Net/57600", "CheckOnThePty/57600",
     "check through ser2net / on the pty, identified at 57600", 1.2},
    {"CheckThroughSer2Net/0", "CheckOnThePty/0",
     "check through ser2net / on the pty, a silent register", 1.2},
    {"ListOf256PortsWithStableNames", "ListOf256Ports",
     "--list of 256 ports with their links / the list without them plus reading the links", 1.1,
     "ReadingTheLinks"},
};

// Limits as a difference, where the time compared with is a few milliseconds: what a device
// server adds to a check that is over in three exchanges. Both benchmarks report in ms.
const struct {
  const char* measured;
  const char* against;
  const char* what;
  double limitMs;
} kDifferences[] = {
    {"CheckThroughSer2Net/9600", "CheckOnThePty/9600",
     "check through ser2net - on the pty, identified at 9600", 10.0},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  bool within = true;
  for (const auto& r : kRatios) {
    const auto measured = recorder.times.find(r.measured);
    const auto against = recorder.times.find(r.against);
    const auto plus = recorder.times.find(r.plus != nullptr ? r.plus : r.against);
    if (measured == recorder.times.end() || against == recorder.times.end() ||
        plus == recorder.times.end()) {
      std::fprintf(stderr, "%s or %s%s%s failed or was not run\n", r.measured, r.against,
                   r.plus != nullptr ? " or " : "", r.plus != nullptr ? r.plus : "");
      within = false;
      continue;
    }
    const double base = against->second + (r.plus != nullptr ? plus->second : 0.0);
    const double ratio = measured->second / base;
    std::printf("%s = %.2f (at most %.1f)\n", r.what, ratio, r.limit);
    within = within && ratio <= r.limit;
  }
  for (const auto& d : kDifferences) {
    const auto measured = recorder.times.find(d.measured);
    const auto against = recorder.times.find(d.against);
    if (measured == recorder.times.end() || against == recorder.times.end()) {
      std::fprintf(stderr, "%s or %s failed or was not run\n", d.measured, d.against);
      within = false;
      continue;
    }
    const double difference = measured->second - against->second;
    std::printf("%s = %.1f ms (at most %.0f ms)\n", d.what, difference, d.limitMs);
    within = within && difference <= d.limitMs;
  }
  return within ? 0 : 1;
}
