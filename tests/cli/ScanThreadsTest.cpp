// The scan in this process, so that ThreadSanitizer (make thread-tests) sees every thread of it:
// many checks at once, each with its own port, device object, trace and log lines.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "CheckThreads.h"
#include "ChildProcess.h"
#include "ExitCode.h"
#include "HexText.h"
#include "LogFile.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "Scan.h"
#include "TempDir.h"

namespace {

TEST(ScanThreads, EveryPortKeepsItsOwnOutcomeAndTrace) {
  // Registers with numbers of their own, some only at 57600, some sending a spoilt reply first,
  // between silent lines and a missing device.
  std::vector<std::unique_ptr<sim::VirtualRegister>> registers;
  std::vector<std::unique_ptr<PtyLine>> silent;
  std::vector<std::string> ports;
  std::vector<std::string> numbers;  // "" for a port with no register
  for (int i = 0; i < 12; ++i) {
    if (i % 3 == 2) {
      silent.push_back(std::make_unique<PtyLine>());
      ports.push_back(silent.back()->Path());
      numbers.push_back("");
      continue;
    }
    const std::string number = std::to_string(10000000 + i);
    sim::RegisterConfig config = RegisterOf({3, 2}, 302, Bytes(number), {i % 2 ? 57600u : 9600u});
    if (i % 4 == 0) {  // a spoilt first probe: found again at 57600, with a line in the log
      config.speeds = {9600, 57600};
      config.faults[0x04] = sim::FaultSpec{sim::Fault::BadChecksum, 0, 0, -1, 1};
    }
    registers.push_back(std::make_unique<sim::VirtualRegister>(config));
    ports.push_back(registers.back()->SlavePath());
    numbers.push_back(number);
  }
  ports.push_back("/dev/velbo7t-no-such-port");
  numbers.push_back("");

  TempDir dir;
  ScanSettings settings;
  settings.trace = true;
  const std::string logPath = dir.File("velbo.log");
  settings.log = std::make_shared<LogFile>(logPath);

  std::atomic<int> inside{0};
  std::vector<std::size_t> progress;
  std::vector<PortArgument> arguments;
  for (const std::string& port : ports) arguments.push_back(ReadPortArgument(port));
  const std::vector<ScanRow> rows =
      ScanPorts(arguments, settings, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(inside.fetch_add(1), 0) << "two progress calls at once";
        EXPECT_EQ(total, ports.size());
        progress.push_back(done);
        inside.fetch_sub(1);
      });

  ASSERT_EQ(rows.size(), ports.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LinkCheckOutcome& o = rows[i].outcome;
    EXPECT_EQ(o.port, ports[i]);
    if (numbers[i].empty()) {
      EXPECT_NE(o.kind, LinkCheckOutcome::Identified) << ports[i];
      continue;
    }
    EXPECT_EQ(o.kind, LinkCheckOutcome::Identified) << ports[i] << "\n" << rows[i].trace;
    EXPECT_EQ(o.number, numbers[i]);
    // Its trace holds its own number's reply and no other register's.
    EXPECT_NE(rows[i].trace.find(Hex(numbers[i])), std::string::npos) << rows[i].trace;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (j == i || numbers[j].empty()) continue;
      EXPECT_EQ(rows[i].trace.find(Hex(numbers[j])), std::string::npos)
          << ports[i] << " shows the reply of " << ports[j];
    }
  }
  std::vector<std::size_t> counted(ports.size());
  for (std::size_t k = 0; k < counted.size(); ++k) counted[k] = k + 1;
  EXPECT_EQ(progress, counted);
  // The spoilt first probes (i = 0 and 4) and the diagnosis of each silent line (i = 2, 5, 8, 11).
  std::size_t diagnoses = 0;
  const std::vector<std::string> logged = Lines(ReadWholeFile(logPath));
  for (const std::string& line : logged)
    if (line.find(" Diagnosis=silent, ") != std::string::npos) ++diagnoses;
  EXPECT_EQ(diagnoses, 4u);
  EXPECT_EQ(logged.size(), 6u);
  EXPECT_EQ(exitcode::OfScan(rows), 0);
}

// A check that does not end within the limit is given up with a row of its own while the others
// end as usual; its worker, let go, returns much later into what it shares with the scan, which
// has long returned (ThreadSanitizer watches that nothing it touches is gone or raced).
TEST(ScanThreads, AStuckCheckIsGivenUpAndItsWorkerLetGo) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool returned = false;
  };
  const auto gate = std::make_shared<Gate>();
  constexpr std::size_t kStuck = 2;
  CheckRun run;
  run.task = std::make_shared<const CheckTask>([gate](std::size_t i, DriverCalls& calls) {
    ScanRow row;
    row.outcome.kind = LinkCheckOutcome::LinkFailed;
    row.outcome.port = "port " + std::to_string(i);
    if (i == kStuck) {
      // Stuck in a call only a driver ends.
      const DriverCalls::Call call(calls);
      std::unique_lock<std::mutex> lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->open; });
      gate->returned = true;
      gate->opened.notify_all();
    }
    return row;
  });
  run.limit = std::chrono::milliseconds(300);
  run.givenUp = [](std::size_t i) {
    ScanRow row;
    row.givenUp = true;
    row.outcome.port = "given up " + std::to_string(i);
    return row;
  };
  std::vector<std::size_t> ended;
  run.ended = [&ended](std::size_t i) { ended.push_back(i); };

  const auto start = std::chrono::steady_clock::now();
  std::vector<ScanRow> rows = RunChecks(6, run);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, run.limit);
  EXPECT_LT(took, std::chrono::seconds(3));
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].givenUp, i == kStuck);
    EXPECT_EQ(rows[i].outcome.port, (i == kStuck ? "given up " : "port ") + std::to_string(i));
  }
  EXPECT_EQ(ended.size(), 6u);
  EXPECT_EQ(ended.back(), kStuck);
  EXPECT_EQ(std::set<std::size_t>(ended.begin(), ended.end()).size(), 6u);

  // Let the stuck check return now that the scan is over, and wait for it.
  run = CheckRun{};
  rows.clear();
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->open = true;
  gate->opened.notify_all();
  EXPECT_TRUE(gate->opened.wait_for(lock, std::chrono::seconds(5), [&] { return gate->returned; }));
}

}  // namespace
