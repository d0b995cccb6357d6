// The whole check on a pseudo-terminal, beyond the register cases of CheckCaseTest.cpp: the time a
// silent line takes, ports that do not open or are held elsewhere, port numbers outside the range,
// the trace, the event log, exhausted memory, and one attempt on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <utility>

#include "ChildProcess.h"
#include "Cp1251Reference.h"
#include "Deadline.h"
#include "Headlines.h"
#include "Identification.h"
#include "RegisterSetups.h"
#include "TempDir.h"
#include "check/LinkCheck.h"
#include "serial/MiniCom.h"
#include "sim/VirtualRegister.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kOpenFailedCp1251 = Cp1251Of(kOpenFailedHeadline);

sim::RegisterConfig Register(Bytes version, int table, const std::string& number,
                             std::set<unsigned> speeds = {9600}) {
  return RegisterOf(std::move(version), table, Bytes(number.begin(), number.end()),
                    std::move(speeds));
}

// Runs one check on the device and counts how often it was presented.
struct Presented {
  int calls = 0;
};

LinkCheckOutcome Check(const std::string& device, Presented& presented,
                       const LinkCheckOptions& options = {}) {
  return RunLinkCheck(
      device, [&](const LinkCheckOutcome&) { ++presented.calls; }, options);
}

// What the line adds to the table's silent case: the time waited, once for each speed.
TEST(LinkCheck, ASilentLineTakesTwoReadsOfTheFrameStart) {
  sim::VirtualRegister reg(ScenarioRegister("SilentLine"));
  Presented presented;
  const auto t0 = Clock::now();
  const LinkCheckOutcome outcome = Check(reg.SlavePath(), presented);
  const long long took = MsSince(t0);

  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  EXPECT_GE(took, 380);  // two 2-byte reads of 200 ms each
  EXPECT_LT(took, 400 + kSlack.count());
  ASSERT_EQ(outcome.attempts.size(), 2u);
  // The time waited for the frame start: 100 + 50 * 2 ms, give or take the machine's load.
  for (const LinkAttempt& attempt : outcome.attempts) {
    int ms = 0;
    ASSERT_EQ(std::sscanf(attempt.error.c_str(), "no answer within %d ms", &ms), 1)
        << attempt.error;
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 400);
  }
}

TEST(LinkCheck, PortsThatCannotBeOpenedTryNoLineSpeed) {
  TempDir dir;
  for (const std::string& device : {dir.File("no-such-tty"), std::string("COM0")}) {
    Presented presented;
    const LinkCheckOutcome outcome = Check(device, presented);
    EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed) << device;
    EXPECT_EQ(outcome.text, kOpenFailedCp1251);
    EXPECT_FALSE(outcome.caption.has_value());
    EXPECT_EQ(presented.calls, 1);
    EXPECT_EQ(outcome.systemError, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(outcome.systemMessage, "No such file or directory");
    EXPECT_TRUE(outcome.attempts.empty());
  }
}

// The device actually tried is told beside the name asked for: COMn is a ttyS device here.
TEST(LinkCheck, APortNumberNamesTheDeviceBehindIt) {
  const LinkCheckOutcome outcome = RunLinkCheck(200, nullptr);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
  EXPECT_EQ(outcome.port, "\\\\.\\COM200");
  EXPECT_EQ(outcome.device, "/dev/ttyS199");
  EXPECT_EQ(outcome.systemError, static_cast<std::uint32_t>(ENOENT));

  const LinkCheckOutcome outside = RunLinkCheck(260, nullptr);
  EXPECT_EQ(outside.systemError, 0u);
  EXPECT_EQ(outside.systemMessage, "no port has that number (0 to 255)");
}

// A register that answers the probe but not the version query keeps its outcome; the trace sees
// the error the check absorbed.
TEST(LinkCheck, TheTraceSeesTheErrorBehindAnAssumedVersion) {
  class Errors : public LinkCheckTrace {
   public:
    void OnSetupPort(int) override {}
    void OnFrame(bool, const std::uint8_t*, std::uint32_t) override {}
    void OnError(const std::string& type, int code, const std::string& text) override {
      seen.push_back(type + " " + std::to_string(code) + " " + text);
    }
    std::vector<std::string> seen;
  };
  sim::VirtualRegister reg(ScenarioRegister("AssumedVersion"));
  Errors errors;
  LinkCheckOptions options;
  options.trace = &errors;
  Presented presented;
  const LinkCheckOutcome outcome = Check(reg.SlavePath(), presented, options);
  EXPECT_TRUE(outcome.versionAssumed);  // the outcome itself is the table's (AssumedVersion)
  ASSERT_EQ(errors.seen.size(), 1u);
  EXPECT_EQ(errors.seen[0].rfind("EVelbo 2 CVelbo::get_version - pack.cmd !=kkm_querysale", 0), 0u)
      << errors.seen[0];
}

// Memory that runs out in an attempt ends that attempt, as any error there does: the check tells
// it, and never shows the register as identified with a version it only assumed.
TEST(LinkCheck, ExhaustedMemoryInAnAttemptIsThatAttemptsFailure) {
  class OutOfMemory : public CVelboLogSink {
   public:
    void Append(const std::string&) override { throw std::bad_alloc(); }
  };
  sim::VirtualRegister reg(ScenarioRegister("AssumedVersion"));
  OutOfMemory sink;
  LinkCheckOptions options;
  options.log = &sink;
  Presented presented;
  const LinkCheckOutcome outcome = Check(reg.SlavePath(), presented, options);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  EXPECT_FALSE(outcome.versionAssumed);
  ASSERT_EQ(outcome.attempts.size(), 2u);  // at 57600 this register does not answer
  EXPECT_EQ(outcome.attempts[0].baud, 9600);
  EXPECT_EQ(outcome.attempts[0].error, "out of memory");
  EXPECT_EQ(presented.calls, 1);
}

// A register is on the line, but the number is not a port of this machine or not the port asked.
TEST(LinkCheck, PortNumbersOutsideTheRangeOpenNothing) {
  class Spy : public LinkCheckTrace {
   public:
    void OnSetupPort(int) override { ++setups; }
    void OnFrame(bool, const std::uint8_t*, std::uint32_t) override { ++frames; }
    void OnError(const std::string& type, int, const std::string& text) override {
      errors.push_back(type + ": " + text);
    }
    int setups = 0, frames = 0;
    std::vector<std::string> errors;
  };
  for (int port : {0, 260, -1, 256, 1000000}) {
    SCOPED_TRACE(port);
    Spy spy;
    LinkCheckOptions options;
    options.trace = &spy;
    int calls = 0;
    const LinkCheckOutcome outcome = RunLinkCheck(
        port, [&](const LinkCheckOutcome&) { ++calls; }, options);
    EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
    EXPECT_EQ(outcome.text, kOpenFailedCp1251);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spy.setups, 0);
    EXPECT_EQ(spy.frames, 0);
    ASSERT_EQ(spy.errors.size(), 1u);
    if (port == 0)
      EXPECT_EQ(spy.errors[0].rfind("EMiniCom: ", 0), 0u) << "COM0 is tried and fails";
    else
      EXPECT_NE(spy.errors[0].find("outside 0..255"), std::string::npos) << spy.errors[0];
  }
}

TEST(LinkCheck, APortHeldByAnotherProcessIsAnOpenFailure) {
  sim::VirtualRegister reg(PlainRegister());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const ChildProcess holder([&] {
    CMiniCom held;
    held.OpenName(reg.SlavePath());
    (void)!write(ready[1], "1", 1);
    pause();
    return 0;
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  Presented presented;
  const LinkCheckOutcome outcome = Check(reg.SlavePath(), presented);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
  EXPECT_TRUE(reg.Requests().empty());
  EXPECT_EQ(outcome.systemError, static_cast<std::uint32_t>(EBUSY));
}

TEST(LinkCheck, TraceSeesSetupsFramesAndDroppedErrors) {
  class Recorder : public LinkCheckTrace {
   public:
    void OnSetupPort(int baud) override { events.push_back("setup " + std::to_string(baud)); }
    void OnFrame(bool tx, const std::uint8_t* bytes, std::uint32_t count) override {
      if (tx) sent.emplace_back(bytes, bytes + count);
    }
    void OnError(const std::string& type, int code, const std::string&) override {
      events.push_back(type + " " + std::to_string(code));
    }
    std::vector<std::string> events;
    std::vector<Bytes> sent;
  };
  sim::VirtualRegister reg(Register({3, 2}, 302, "12345678", {}));
  Recorder recorder;
  LinkCheckOptions options;
  options.trace = &recorder;
  Presented presented;
  Check(reg.SlavePath(), presented, options);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"setup 9600", "EMiniCom 1", "setup 57600", "EMiniCom 1"}));
  EXPECT_EQ(recorder.sent, (std::vector<Bytes>{kProbe, kProbe}));
}

TEST(LinkCheck, TheEventLogIsOffUnlessAsked) {
  TempDir dir;
  sim::VirtualRegister reg(ScenarioRegister("MemoryChecksum"));
  const std::string log = dir.File("link.log");

  // The owner's sink: each line appended to the file as it comes.
  class FileSink : public CVelboLogSink {
   public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    void Append(const std::string& line) override { std::ofstream(path_, std::ios::app) << line; }

   private:
    std::string path_;
  };
  FileSink sink(log);

  Presented quiet;
  LinkCheckOptions off;
  EXPECT_EQ(Check(reg.SlavePath(), quiet, off).kind, LinkCheckOutcome::LinkFailed);
  EXPECT_FALSE(FileExists(log));

  Presented logged;
  LinkCheckOptions on;
  on.log = &sink;
  EXPECT_EQ(Check(reg.SlavePath(), logged, on).kind, LinkCheckOutcome::LinkFailed);
  const std::string all = ReadWholeFile(log);
  const std::string record = " DevNum=0, Code=2, Msg=" + Cp1251Of("Ошибка интерфейса") +
                             ", DbgMsg =CVelbo::getPacket: ERROR ks\n";
  size_t count = 0;
  for (size_t at = all.find(record); at != std::string::npos; at = all.find(record, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << all;  // one for each attempt's probe
}

TEST(TryIdentify, AFailedAttemptLeavesTheNumberAsItWas) {
  sim::VirtualRegister reg(Register({3, 2}, 302, "12345678", {57600}));
  CMiniCom com;
  com.OpenName(reg.SlavePath());
  CVelbo device;
  device.SetPort(&com);
  std::string number = "before";
  EXPECT_FALSE(TryIdentify(device, 9600, number));
  EXPECT_EQ(number, "before");
  EXPECT_TRUE(TryIdentify(device, 57600, number));
  EXPECT_EQ(number, "12345678");
  EXPECT_EQ(device.m_Version, 302);
}

}  // namespace
