#include "Scan.h"

#include <map>
#include <optional>
#include <utility>

#include "CheckThreads.h"
#include "Descriptors.h"
#include "DriverCalls.h"
#include "Messages.h"
#include "TerminalText.h"
#include "text/Charset.h"
#include "text/TimeSpan.h"

namespace {

// A scan's event log: the records of many ports in one file, each after the name of its port
// ("/dev/ttyUSB0: 2026:4:7 9:5:3 DevNum=0, ..."), so that a record can be told apart from the
// others. A single check's records stay as they are, without it.
class PortLogSink : public CVelboLogSink {
 public:
  // `port` as given to the scan; its control characters are escaped so a record stays one line.
  PortLogSink(CVelboLogSink& target, const std::string& port)
      : target_(target), prefix_(Printable(port, false) + ": ") {}

  void Append(const std::string& line) override {
    try {
      target_.Append(prefix_ + line);
    } catch (...) {
      // As the sink's contract says: a lost line never turns into an error (memory ran out here).
    }
  }

 private:
  CVelboLogSink& target_;
  std::string prefix_;
};

// What every check of one scan uses, owned by them all (a check given up may outlive the scan).
struct ScanContext {
  std::vector<PortArgument> ports;  // one a check
  ScanSettings settings;
};

ScanRow CheckOne(const ScanContext& context, std::size_t i, DriverCalls& calls) {
  // Every record names its port as given.
  std::optional<PortLogSink> portLog;
  if (context.settings.log) portLog.emplace(*context.settings.log, context.ports[i].given);
  PortCheckSettings settings;
  settings.trace = context.settings.trace;
  settings.log = portLog ? &*portLog : nullptr;
  ScanRow row = CheckPort(WithDriverCallsTimed(context.ports[i].port, calls), settings);
  if (context.settings.checked) context.settings.checked(row);
  return row;
}

std::string Trimmed(const std::string& text) {
  // Blanks or zero bytes around the digits count for nothing (the text shows a zero as a blank).
  static const std::string blanks(" \t\r\n\0", 5);
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

constexpr std::size_t kLeftAlone = static_cast<std::size_t>(-1);

// Not opened: an outcome of OpenFailed with nothing else in it, and why.
ScanRow LeftAloneRow(const PortArgument& port) {
  ScanRow row;
  row.outcome.kind = LinkCheckOutcome::OpenFailed;
  row.outcome.port = port.given;
  row.skipped = port.leftAlone;
  return row;
}

}  // namespace

std::vector<ScanRow> ScanPorts(const std::vector<PortArgument>& ports, const ScanSettings& settings,
                               const ScanProgress& progress) {
  // One check a device: two names of one device would otherwise hold it against each other.
  std::vector<std::size_t> checkOf;  // a port's check
  std::vector<std::size_t> names;    // how many ports each check answers for
  const auto context = std::make_shared<ScanContext>();
  context->settings = settings;
  std::map<std::string, std::size_t> checkOfKey;
  std::size_t toCheck = 0;
  for (const PortArgument& port : ports) {
    if (!port.leftAlone.empty()) {
      checkOf.push_back(kLeftAlone);
      continue;
    }
    ++toCheck;
    const auto [it, isNew] = checkOfKey.emplace(PortKey(port), context->ports.size());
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
      [context](std::size_t i, DriverCalls& calls) { return CheckOne(*context, i, calls); });
  run.limit = settings.portTimeLimit;
  run.atOnce = ChecksAtOnce(context->ports.size());
  run.givenUp = [&](std::size_t i) {
    const PortToCheck& port = context->ports[i].port;
    ScanRow row;
    // Our own words, said in the user's language where they are shown; the system was not asked.
    row.outcome =
        OpenFailedOutcome(port.name, port.device,
                          GivenUpReason(settings.portTimeLimit, context->ports[i].deviceServer));
    row.givenUp = true;
    row.took = settings.portTimeLimit;
    row.ended = std::chrono::system_clock::now();
    return row;
  };
  run.ended = [&](std::size_t i) {
    done += names[i];
    if (progress) progress(done, toCheck);
  };
  const std::vector<ScanRow> checked = RunChecks(context->ports.size(), run);

  std::vector<ScanRow> rows;
  rows.reserve(ports.size());
  for (std::size_t p = 0; p < ports.size(); ++p) {
    if (checkOf[p] == kLeftAlone) {
      rows.push_back(LeftAloneRow(ports[p]));
      continue;
    }
    rows.push_back(checked[checkOf[p]]);
    if (ports[p].given == context->ports[checkOf[p]].given) continue;
    // The same device under another name: the row is that name's.
    rows.back().outcome.port = ports[p].port.name;
    rows.back().outcome.device = ports[p].port.device;
  }
  return rows;
}

Sentence GivenUpReason(std::chrono::milliseconds limit, bool deviceServer) {
  Sentence span = TimeSpan(limit);
  // A device server's port has no driver of this system's below it: the server is what was slow.
  if (deviceServer)
    return Sentence(N_("the device server did not answer within {1}"), {}, {std::move(span)});
  return Sentence(N_("the driver did not answer within {1}"), {}, {std::move(span)});
}

bool HasKkmNumber(const ScanRow& row, const std::string& number) {
  if (!row.skipped.empty() || row.outcome.kind != LinkCheckOutcome::Identified) return false;
  // The register's bytes are CP1251, the number given is the user's (digits either way).
  const std::string reported = text::Cp1251ToUtf8(row.outcome.number);
  return !Trimmed(number).empty() && Trimmed(reported) == Trimmed(number);
}
