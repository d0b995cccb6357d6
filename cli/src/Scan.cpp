#include "Scan.h"

#include <map>
#include <optional>
#include <utility>

#include "Args.h"
#include "CheckThreads.h"
#include "Messages.h"
#include "PortIdentity.h"
#include "PortLogSink.h"

namespace {

// What every check of one scan uses, owned by them all (a check given up may outlive the scan).
struct ScanContext {
  std::vector<std::string> args;   // one a check, as given
  std::vector<PortToCheck> ports;  // what each stands for
  ScanSettings settings;
};

ScanRow CheckOne(const ScanContext& context, std::size_t i) {
  // Every record names its port as given.
  std::optional<PortLogSink> portLog;
  if (context.settings.log) portLog.emplace(*context.settings.log, context.args[i]);
  PortCheckSettings settings;
  settings.trace = context.settings.trace;
  settings.encoding = context.settings.encoding;
  settings.log = portLog ? &*portLog : nullptr;
  return CheckPort(context.ports[i], settings);
}

}  // namespace

std::vector<ScanRow> ScanPorts(const std::vector<std::string>& ports, const ScanSettings& settings,
                               const ScanProgress& progress) {
  // One check a device: two names of one device would otherwise hold it against each other.
  std::vector<PortToCheck> given;
  std::vector<std::size_t> checkOf;  // a port's check
  std::vector<std::size_t> names;    // how many ports each check answers for
  const auto context = std::make_shared<ScanContext>();
  context->settings = settings;
  std::map<std::string, std::size_t> checkOfKey;
  for (const std::string& arg : ports) {
    given.push_back(ClassifyPort(arg));
    const auto [it, isNew] = checkOfKey.emplace(PortKey(given.back()), context->ports.size());
    if (isNew) {
      context->args.push_back(arg);
      context->ports.push_back(given.back());
      names.push_back(0);
    }
    checkOf.push_back(it->second);
    ++names[it->second];
  }

  std::size_t done = 0;
  CheckRun run;
  run.task =
      std::make_shared<const CheckTask>([context](std::size_t i) { return CheckOne(*context, i); });
  run.limit = settings.portTimeLimit;
  run.givenUp = [&](std::size_t i) {
    const PortToCheck& port = context->ports[i];
    ScanRow row;
    row.outcome = OpenFailedOutcome(port.name, port.device, GivenUpReason(settings.portTimeLimit));
    row.givenUp = true;
    return row;
  };
  run.ended = [&](std::size_t i) {
    done += names[i];
    if (progress) progress(done, ports.size());
  };
  const std::vector<ScanRow> checked = RunChecks(context->ports.size(), run);

  std::vector<ScanRow> rows;
  rows.reserve(ports.size());
  for (std::size_t p = 0; p < ports.size(); ++p) {
    rows.push_back(checked[checkOf[p]]);
    if (ports[p] == context->args[checkOf[p]]) continue;
    // The same device under another name: the row is that name's.
    rows.back().outcome.port = given[p].name;
    rows.back().outcome.device = given[p].device;
  }
  return rows;
}

std::string GivenUpReason(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string span = ms % 1000 == 0 ? Fill(tr("{1} s"), {std::to_string(ms / 1000)})
                                          : Fill(tr("{1} ms"), {std::to_string(ms)});
  return Fill(tr("the driver did not answer within {1}"), {span});
}

int ScanExitCode(const std::vector<ScanRow>& rows) {
  bool opened = false;
  for (const ScanRow& row : rows) {
    if (row.outcome.kind == LinkCheckOutcome::Identified) return 0;
    if (row.outcome.kind == LinkCheckOutcome::LinkFailed) opened = true;
  }
  return opened ? 1 : 2;
}
