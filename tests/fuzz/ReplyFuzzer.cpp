// The reply path: a whole connection check (check, device and serial layers) against a line that
// brings the fuzzer's bytes as the register's replies, with the event log and the trace on.
// Besides what the sanitizers catch, an outcome that contradicts itself stops the run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ReplayPeer.h"
#include "check/LinkCheck.h"
#include "serial/InProcessLine.h"

namespace {

class CountingTrace : public LinkCheckTrace {
 public:
  void OnSetupPort(int baud) override { events += static_cast<unsigned>(baud); }
  void OnFrame(bool, const std::uint8_t* bytes, std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i) events += bytes[i];
  }
  void OnError(const std::string& type, int, const std::string& text) override {
    events += static_cast<unsigned>(type.size() + text.size());
  }
  unsigned events = 0;
};

class CountingLog : public CVelboLogSink {
 public:
  void Append(const std::string& line) override {
    if (line.empty() || line.back() != '\n') __builtin_trap();
    ++lines;
  }
  unsigned lines = 0;
};

void CheckOutcome(const LinkCheckOutcome& outcome) {
  switch (outcome.kind) {
    case LinkCheckOutcome::Identified:
      if (outcome.baud != 9600 && outcome.baud != 57600) __builtin_trap();
      if (outcome.text != ResultText(outcome.number, outcome.tableVersion)) __builtin_trap();
      if (!outcome.caption) __builtin_trap();
      break;
    case LinkCheckOutcome::LinkFailed:
      if (outcome.caption || !outcome.number.empty()) __builtin_trap();
      break;
    case LinkCheckOutcome::OpenFailed:
      __builtin_trap();  // the line is open before the check
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReplayPeer peer(data, size);
  CountingTrace trace;
  CountingLog log;
  LinkCheckOptions options;
  options.log = &log;
  options.trace = &trace;
  int presented = 0;
  const LinkCheckOutcome outcome = RunLinkCheck(
      "replay", std::make_unique<InProcessLine>(peer),
      [&](const LinkCheckOutcome&) { ++presented; }, options);
  if (presented != 1) __builtin_trap();
  CheckOutcome(outcome);
  return 0;
}
