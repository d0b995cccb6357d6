// velbo7t-soak: many connection checks in one process, against two virtual registers of which one
// answers well and the other badly in turn, with the trace on. Open descriptors, threads and
// resident memory are printed at the start and the end, and must stay flat: the exit status is
// 0 when they do. Not a test of the run: `make soak` (CHECKS=n for another count than 1000).
#include <sys/types.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "check/LinkCheck.h"
#include "sim/VirtualRegister.h"

namespace {

struct Usage {
  long descriptors = 0;
  long threads = 0;
  long residentKb = 0;
};

long CountDescriptors() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 3;  // ".", ".." and the directory's own descriptor
}

long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

Usage Measure() { return {CountDescriptors(), StatusField("Threads"), StatusField("VmRSS")}; }

void Print(const char* when, const Usage& u) {
  std::printf("%-6s descriptors %ld, threads %ld, resident %ld kB\n", when, u.descriptors,
              u.threads, u.residentKb);
}

// The faults a bad register shows in turn; all but the last fail the check within milliseconds.
std::vector<sim::FaultSpec> Faults() {
  using sim::Fault;
  return {
      {Fault::BadChecksum}, {Fault::WrongCommand},     {Fault::BadStart},
      {Fault::Oversize},    {Fault::JunkBefore, 0, 3}, {Fault::Truncate, 0, 3},
  };
}

class FrameCount : public LinkCheckTrace {
 public:
  void OnSetupPort(int) override {}
  void OnFrame(bool, const std::uint8_t*, std::uint32_t count) override { bytes += count; }
  void OnError(const std::string&, int, const std::string&) override { ++errors; }
  unsigned long bytes = 0;
  unsigned long errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int checks = argc > 1 ? std::atoi(argv[1]) : 1000;
  sim::RegisterConfig good;
  sim::VirtualRegister::PutKkmNumber(good, 302, good.kkmNumber);
  good.speeds = {9600, 57600};
  sim::VirtualRegister healthy(good);
  sim::VirtualRegister faulty(good);
  const std::vector<sim::FaultSpec> faults = Faults();

  FrameCount trace;
  LinkCheckOptions options;
  options.trace = &trace;
  int identified = 0, failed = 0, wrong = 0;
  const auto run = [&](int i) {
    const bool bad = i % 2 == 1;
    if (bad) {
      sim::RegisterConfig config = good;
      config.faults[0x04] = faults[static_cast<std::size_t>(i / 2) % faults.size()];
      faulty.Configure(config);
    }
    const LinkCheckOutcome outcome =
        RunLinkCheck((bad ? faulty : healthy).SlavePath(), nullptr, options);
    if (outcome.kind == LinkCheckOutcome::Identified) ++identified;
    if (outcome.kind == LinkCheckOutcome::LinkFailed) ++failed;
    if ((outcome.kind == LinkCheckOutcome::Identified) == bad) ++wrong;
  };

  // The first checks allocate what is allocated once (the converter, the trace's buffers).
  const int warmUp = checks < 20 ? 0 : 10;
  for (int i = 0; i < warmUp; ++i) run(i);
  const Usage start = Measure();
  Print("start", start);
  for (int i = warmUp; i < checks; ++i) run(i);
  const Usage end = Measure();
  Print("end", end);
  std::printf(
      "%d checks: %d identified, %d failed, %d not as expected; %lu bytes, %lu errors seen\n",
      checks, identified, failed, wrong, trace.bytes, trace.errors);

  // Flat: the same descriptors and threads, and no more than a little heap noise.
  const bool flat = end.descriptors == start.descriptors && end.threads == start.threads &&
                    end.residentKb - start.residentKb < 1024;
  std::printf("%s\n", flat && wrong == 0 ? "flat" : "NOT FLAT or wrong outcomes");
  return flat && wrong == 0 ? 0 : 1;
}
