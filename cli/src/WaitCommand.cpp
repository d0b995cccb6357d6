#include "Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "ExitCode.h"
#include "Grabbers.h"
#include "JsonOutput.h"
#include "Messages.h"
#include "NewPorts.h"
#include "OutcomePrinter.h"
#include "PortArgument.h"
#include "PortWatch.h"
#include "StableNames.h"
#include "text/DecimalInt.h"

namespace {

// How long a new port stays before it is checked: udev's rules give it its permissions and names
// in well under this, and a program that takes adapters from their driver (a braille display's)
// does so within it. VELBO7T_TEST_SETTLE_MS is a hook for the tests alone, which take a port
// away after they have seen it appear, however slow the machine.
std::chrono::milliseconds SettleTime() {
  constexpr std::chrono::milliseconds kSettle{2000};
  const char* test = std::getenv("VELBO7T_TEST_SETTLE_MS");
  if (test == nullptr) return kSettle;
  const std::optional<text::DecimalInt> ms = text::ParseDecimalInt(test);
  if (!ms || ms->outOfRange || ms->value < 0) return kSettle;
  return std::chrono::milliseconds(ms->value);
}

std::vector<std::string> Names(const std::vector<PortInfo>& ports) {
  std::vector<std::string> names;
  for (const PortInfo& info : ports) names.push_back(info.port);
  return names;
}

const PortInfo* Find(const std::vector<PortInfo>& ports, const std::string& name) {
  const auto it = std::find_if(ports.begin(), ports.end(),
                               [&](const PortInfo& info) { return info.port == name; });
  return it == ports.end() ? nullptr : &*it;
}

std::string Said(const std::string& sentence) { return "velbo7t-check: " + sentence; }

std::string WentAwayText(const std::string& port) {
  return Fill(tr("{1} appeared and went away"), {port});
}

// The wait's own outcome, where no port was checked: its lines on stderr, and with --json its one
// object on stdout, as a check gives one for its outcome.
int Outcome(const CliOptions& cli, TextOutput& out, const std::vector<std::string>& lines,
            const std::string& json, int status) {
  out.Err(lines);
  if (!cli.json) return status;
  const int err = out.OutJson({json});
  return err != 0 ? OutputFailed(out, err) : status;
}

// The new port gone before its check, with what is known of why.
int WentAway(const CliOptions& cli, const std::string& port, TextOutput& out) {
  const std::string said = WentAwayText(port);
  std::vector<std::string> hints;
  if (const std::optional<std::string> why = VanishedPortHint(port)) hints.push_back(*why);
  std::vector<std::string> lines = {Said(said)};
  for (const std::string& hint : hints) lines.push_back(Said(hint));
  return Outcome(cli, out, lines, WentAwayJson(port, said, hints), exitcode::kNewPortUnusable);
}

}  // namespace

int RunWait(const CliOptions& cli, TextOutput& out) {
  const std::unique_ptr<PortWatch> watch = OpenPortWatch();
  NewPorts ports(Names(ListPorts()));
  const auto start = WaitClock::now();
  std::optional<WaitClock::time_point> deadline;
  if (cli.waitSeconds) deadline = start + std::chrono::seconds(*cli.waitSeconds);
  const std::chrono::milliseconds settle = SettleTime();

  if (cli.waitSeconds) {
    out.Err({Said(Fill(trn("waiting {1} second for a serial port to appear",
                           "waiting {1} seconds for a serial port to appear",
                           static_cast<unsigned long>(*cli.waitSeconds)),
                       {std::to_string(*cli.waitSeconds)}))});
  } else {
    out.Err({Said(tr("waiting for a serial port to appear (Ctrl+C to stop)"))});
  }

  std::optional<std::string> ready;
  for (;;) {
    const auto now = WaitClock::now();
    ready = ports.Ready(now, settle);
    if (ready) break;
    // A port that appeared in time is waited for past the deadline, until it has settled.
    std::optional<WaitClock::time_point> until = ports.NextReady(settle);
    if (!until) {
      if (deadline && now >= *deadline) {
        const std::string said = Fill(trn("no serial port appeared within {1} second",
                                          "no serial port appeared within {1} seconds",
                                          static_cast<unsigned long>(*cli.waitSeconds)),
                                      {std::to_string(*cli.waitSeconds)});
        return Outcome(cli, out, {Said(said)}, NoNewPortJson(said, *cli.waitSeconds),
                       exitcode::kNoNewPort);
      }
      until = deadline;
    }
    const std::vector<PortChange> changes = watch->Wait(until);
    const std::vector<PortInfo> listed = ListPorts();
    ports.Update(Names(listed), changes, WaitClock::now());
    // Named at once; what the list knows of it comes before its check, when the system has
    // finished with it (its driver's link, say, comes a moment after the tty).
    for (const std::string& name : ports.TakeAppeared())
      out.Err({Said(Fill(tr("{1} appeared"), {name}))});
    const std::vector<std::string> vanished = ports.TakeVanished();
    if (!vanished.empty()) return WentAway(cli, vanished.front(), out);
  }

  std::vector<PortInfo> listed = ListPorts();
  const PortInfo* found = Find(listed, *ready);
  if (found == nullptr) return WentAway(cli, *ready, out);
  std::vector<PortInfo> checked = {*found};
  MarkBusyPorts(checked);
  AddStableNames(checked);
  const PortInfo& info = checked.front();
  // As a scan of every port does: frames sent to the console would go to whatever sits there.
  if (info.console) {
    ScanRow leftAlone;
    leftAlone.outcome.port = info.port;
    leftAlone.skipped = tr(kConsoleReason);
    return Outcome(
        cli, out,
        {Said(Fill(tr("{1} is the system console: not checked (name it as PORT to check it)"),
                   {info.port}))},
        OutcomeJson(leftAlone), exitcode::kNewPortUnusable);
  }
  out.Err({Said(Fill(tr("checking {1}"), {ListTextLine(info)}))});
  const int status = RunPortCheck(cli, out, [&] { return ReadPortArgument(info.port).port; });
  // A port taken away during its check failed for that: it is said.
  if (status != 0) {
    const std::vector<PortInfo> after = ListPorts();
    if (Find(after, info.port) == nullptr) out.Err({Said(WentAwayText(info.port))});
  }
  return status;
}
