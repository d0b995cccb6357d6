#include "Scan.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "Args.h"
#include "LogFile.h"
#include "PortLogSink.h"
#include "TracePrinter.h"

namespace {

// One port's check, as the single check runs it for the same argument.
ScanRow CheckOne(const std::string& arg, const ScanSettings& settings, std::mutex& logGuard) {
  TracePrinter trace(settings.encoding);
  // ScanPorts sees to it that there is a sink whenever there is a log.
  std::optional<PortLogSink> portLog;
  if (settings.logSink != nullptr) portLog.emplace(*settings.logSink, arg);
  LinkCheckOptions options;
  options.log = settings.logFile.has_value();
  options.logFile = settings.logFile.value_or("");
  options.logGuard = &logGuard;
  options.logSink = portLog ? &*portLog : nullptr;
  options.trace = settings.trace ? &trace : nullptr;

  ScanRow row;
  const PortArg port = ClassifyPort(arg);
  if (!port.isNumber) {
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

// Joins every thread started, also when starting a later one failed.
class ThreadGroup {
 public:
  ~ThreadGroup() { JoinAll(); }
  void Add(std::thread thread) { threads_.push_back(std::move(thread)); }
  void JoinAll() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

std::vector<ScanRow> ScanPorts(const std::vector<std::string>& ports, const ScanSettings& given,
                               const ScanProgress& progress) {
  // Every record names its port, so the lines go through a sink even when only a file is named.
  ScanSettings settings = given;
  std::optional<LogFile> ownLog;
  if (settings.logFile && settings.logSink == nullptr) {
    ownLog.emplace(*settings.logFile);
    settings.logSink = &*ownLog;
  }
  std::vector<ScanRow> rows(ports.size());
  std::vector<std::exception_ptr> failures(ports.size());
  std::mutex logGuard;
  std::mutex progressGuard;
  std::size_t done = 0;
  {
    ThreadGroup threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      threads.Add(std::thread([&, i] {
        try {
          rows[i] = CheckOne(ports[i], settings, logGuard);
        } catch (...) {
          failures[i] = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(progressGuard);
        ++done;
        if (progress) progress(done, ports.size());
      }));
    }
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return rows;
}

int ScanExitCode(const std::vector<ScanRow>& rows) {
  bool opened = false;
  for (const ScanRow& row : rows) {
    if (row.outcome.kind == LinkCheckOutcome::Identified) return 0;
    if (row.outcome.kind == LinkCheckOutcome::LinkFailed) opened = true;
  }
  return opened ? 1 : 2;
}
