// The wall time of --list's reading on a sysfs tree of 256 USB serial adapters, without and with
// udev's stable names (a by-id and a by-path link for each port under the device root), and of
// reading those 512 links alone: the names may cost the listing no more than their reading.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "PortList.h"
#include "StableNames.h"
#include "SysfsTree.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPorts = 256;

// The trees, made once for the run: sys/ with the adapters, dev/ with their links.
struct Trees {
  Trees() {
    for (std::size_t i = 0; i < kPorts; ++i) {
      const std::string tty = "ttyUSB" + std::to_string(i);
      const std::string place = "1-" + std::to_string(i / 8 + 1) + "." + std::to_string(i % 8 + 1);
      AddUsbSerialAdapter(dir.File("sys"), place, {tty});
      for (const char* kind : {"by-id", "by-path"}) {
        const fs::path links = fs::path(dir.File("dev")) / "serial" / kind;
        fs::create_directories(links);
        fs::create_symlink("../../" + tty, links / (std::string("usb-") + place + "-port0"));
      }
    }
    ::setenv("VELBO7T_SYSFS", dir.File("sys").c_str(), 1);
    ::setenv("VELBO7T_DEV", dir.File("dev").c_str(), 1);
  }
  TempDir dir;
};

const Trees& TheTrees() {
  static const Trees trees;
  return trees;
}

// The listing as it was before the stable names: sysfs, then who holds each port.
std::vector<PortInfo> Listing() {
  std::vector<PortInfo> ports = ListPorts();
  MarkBusyPorts(ports);
  return ports;
}

void ListOf256Ports(benchmark::State& state) {
  TheTrees();
  for (auto _ : state) {
    const std::vector<PortInfo> ports = Listing();
    if (ports.size() != kPorts) state.SkipWithError("not 256 ports");
  }
}

// The links' reading and nothing else: each directory listed, each link read once.
void ReadingTheLinks(benchmark::State& state) {
  const Trees& trees = TheTrees();
  for (auto _ : state) {
    std::size_t read = 0;
    for (const char* kind : {"by-id", "by-path"}) {
      std::error_code ec;
      for (fs::directory_iterator it(fs::path(trees.dir.File("dev")) / "serial" / kind, ec), end;
           !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        read += fs::read_symlink(it->path(), linkEc).empty() ? 0 : 1;
      }
    }
    if (read != 2 * kPorts) state.SkipWithError("not 512 links");
  }
}

void ListOf256PortsWithStableNames(benchmark::State& state) {
  TheTrees();
  for (auto _ : state) {
    std::vector<PortInfo> ports = Listing();
    AddStableNames(ports);
    if (ports.size() != kPorts || ports.back().byId.size() != 1 || ports.back().byPath.size() != 1)
      state.SkipWithError("a port without its names");
  }
}

BENCHMARK(ListOf256Ports)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadingTheLinks)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListOf256PortsWithStableNames)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
