#include "Scan.h"

#include <map>
#include <utility>

#include "Args.h"
#include "CheckThreads.h"
#include "PortIdentity.h"
#include "PortLogSink.h"
#include "RemoteCheck.h"
#include "TracePrinter.h"

namespace {

// What every check of one scan uses, owned by them all (a check given up may outlive the scan).
struct ScanContext {
  std::vector<std::string> ports;  // one a check
  ScanSettings settings;
};

// One port's check, as the single check runs it for the same argument.
ScanRow CheckOne(const std::string& arg, const ScanSettings& settings) {
  TracePrinter trace(settings.encoding);
  // Every record names its port.
  std::optional<PortLogSink> portLog;
  if (settings.log) portLog.emplace(*settings.log, arg);
  LinkCheckOptions options;
  options.log = portLog ? &*portLog : nullptr;
  options.trace = settings.trace ? &trace : nullptr;

  ScanRow row;
  const PortArg port = ClassifyPort(arg);
  if (IsRemotePort(arg)) {
    row.outcome = RunRemoteCheck(arg, nullptr, options, options.trace ? &trace : nullptr);
  } else if (!port.isNumber) {
    row.outcome = RunLinkCheck(port.deviceName, nullptr, options);
  } else {
    if (port.outOfRange && settings.trace)
      trace.Note("port number " + arg + " does not fit an int");
    row.outcome = RunLinkCheck(port.number, nullptr, options);
    // A number too large for an int is shown as typed, not as the clamped value.
    if (port.outOfRange) row.outcome.port = "COM" + arg;
  }
  if (settings.trace) row.trace = trace.Take();
  return row;
}

}  // namespace

std::vector<ScanRow> ScanPorts(const std::vector<std::string>& ports, const ScanSettings& settings,
                               const ScanProgress& progress) {
  // One check a device: two names of one device would otherwise hold it against each other.
  std::vector<PortIdentity> ids;
  std::vector<std::size_t> checkOf;  // a port's check
  std::vector<std::size_t> names;    // how many ports each check answers for
  const auto context = std::make_shared<ScanContext>();
  context->settings = settings;
  std::map<std::string, std::size_t> checkOfKey;
  for (const std::string& port : ports) {
    ids.push_back(IdentifyPort(port));
    const auto [it, isNew] = checkOfKey.emplace(ids.back().key, context->ports.size());
    if (isNew) {
      context->ports.push_back(port);
      names.push_back(0);
    }
    checkOf.push_back(it->second);
    ++names[it->second];
  }

  std::size_t done = 0;
  CheckRun run;
  run.task = std::make_shared<const CheckTask>(
      [context](std::size_t i) { return CheckOne(context->ports[i], context->settings); });
  run.limit = settings.portTimeLimit;
  run.givenUp = [&](std::size_t i) {
    const PortIdentity id = IdentifyPort(context->ports[i]);
    ScanRow row;
    row.outcome = OpenFailedOutcome(id.port, id.device, GivenUpReason(settings.portTimeLimit));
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
    if (ports[p] == context->ports[checkOf[p]]) continue;
    // The same device under another name: the row is that name's.
    rows.back().outcome.port = ids[p].port;
    rows.back().outcome.device = ids[p].device;
  }
  return rows;
}

std::string GivenUpReason(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string span =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the driver did not answer within " + span;
}

int ScanExitCode(const std::vector<ScanRow>& rows) {
  bool opened = false;
  for (const ScanRow& row : rows) {
    if (row.outcome.kind == LinkCheckOutcome::Identified) return 0;
    if (row.outcome.kind == LinkCheckOutcome::LinkFailed) opened = true;
  }
  return opened ? 1 : 2;
}
