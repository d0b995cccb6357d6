// The device server's line under CMiniCom and the connection check: against Debian's ser2net in
// front of a pseudo-terminal or a virtual register, and against a server played by the test for
// the speed it does not confirm. What each failure says is what the technician reads.
#include <gtest/gtest.h>

#include <termios.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Deadline.h"
#include "HexText.h"
#include "LoopbackPort.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "ScriptedServer.h"
#include "Ser2Net.h"
#include "TcpQueues.h"
#include "TelnetText.h"
#include "ThreadCpu.h"
#include "check/LinkCheck.h"
#include "net/RemoteLine.h"
#include "net/Rfc2217Url.h"
#include "serial/MiniCom.h"
#include "sim/VirtualRegister.h"

namespace {

using namespace rfc2217;
using namespace std::chrono_literals;

const char kLost[] = "the connection to the device server was lost";

struct TracedLine {
  std::vector<std::string> trace;
  std::unique_ptr<RemoteLine> Open(const std::string& url,
                                   std::chrono::milliseconds answerTimeout = 500ms) {
    RemotePortOptions options;
    options.answerTimeout = answerTimeout;
    options.trace = [this](const std::string& line) { trace.push_back(line); };
    return std::make_unique<RemoteLine>(*ParseRfc2217Url(url).endpoint, options);
  }
  bool Traced(const std::string& line) const {
    for (const std::string& each : trace)
      if (each == line) return true;
    return false;
  }
};

// The EMiniCom a connection to `url` fails with; a Code of -1 when it connected.
EMiniCom OpenFailure(const std::string& url) {
  try {
    TracedLine().Open(url);
  } catch (const EMiniCom& e) {
    return e;
  }
  return EMiniCom(-1, "connected");
}

// A register behind ser2net, checked through the network line as velbo7t-check does.
struct RegisterBehindServer {
  explicit RegisterBehindServer(sim::RegisterConfig config)
      : machine(std::move(config)), server(machine.SlavePath()) {}
  LinkCheckOutcome Check(std::chrono::milliseconds answerTimeout = 500ms) {
    return RunLinkCheck(server.Url(), TracedLine().Open(server.Url(), answerTimeout), nullptr);
  }
  sim::VirtualRegister machine;
  Ser2Net server;
};

// The line's set-up as it stands, at another speed.
DCB LineAt(SerialLine& line, DWORD baud) {
  DCB dcb{};
  line.GetState(dcb);
  dcb.BaudRate = baud;
  return dcb;
}

TEST(RemoteLineCheck, TheCheckThroughSer2NetComesToTheLocalOutcomes) {
  sim::RegisterConfig silent = PlainRegister();
  silent.speeds = {115200};
  sim::RegisterConfig badChecksum = PlainRegister();
  badChecksum.faults[0x04] = {sim::Fault::BadChecksum};  // the probe, the first request
  const struct {
    const char* name;
    sim::RegisterConfig config;
    LinkCheckOutcome::Kind kind;
    int baud;
    std::vector<std::string> attempts;  // each failed attempt's reason, up to its first digit
    std::vector<unsigned> speeds;       // the line speed of each request the register saw
  } cases[] = {
      {"identified at 9600", PlainRegister(), LinkCheckOutcome::Identified, 9600, {}, {9600}},
      {"identified at 57600 only",
       RegisterOf({3, 2}, 302, Bytes("12345678"), {57600}),
       LinkCheckOutcome::Identified,
       57600,
       {"no answer within "},
       {9600, 57600}},
      {"silent",
       silent,
       LinkCheckOutcome::LinkFailed,
       0,
       {"no answer within ", "no answer within "},
       {9600, 57600}},
      {"a bad checksum at 9600",
       badChecksum,
       LinkCheckOutcome::LinkFailed,
       0,
       {"a reply with a bad checksum", "no answer within "},
       {9600, 57600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterBehindServer setup(c.config);
    const LinkCheckOutcome outcome = setup.Check();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.port, setup.server.Url());
    if (c.kind == LinkCheckOutcome::Identified) {
      EXPECT_EQ(outcome.number, "12345678");
      EXPECT_EQ(outcome.versionText, "3.02");
      EXPECT_EQ(outcome.baud, c.baud);
    }
    ASSERT_EQ(outcome.attempts.size(), c.attempts.size());
    for (std::size_t i = 0; i < c.attempts.size(); ++i)
      EXPECT_EQ(outcome.attempts[i].error.substr(0, c.attempts[i].size()), c.attempts[i]) << i;
    // The speed each attempt asked of the server reached the register's line.
    std::vector<unsigned> speeds;
    for (const sim::ReceivedFrame& frame : setup.machine.Requests())
      if (speeds.empty() || speeds.back() != frame.speed) speeds.push_back(frame.speed);
    EXPECT_EQ(speeds, c.speeds);
  }
}

TEST(RemoteLineCheck, AServerStoppedMidCheckEndsBothAttemptsPromptly) {
  // A register that answers at 57600 only: the check waits on its first request's answer when
  // the server goes, and the second attempt finds the connection gone at once.
  RegisterBehindServer setup(RegisterOf({3, 2}, 302, Bytes("12345678"), {57600}));
  Clock::time_point killed{};
  std::thread killer([&setup, &killed] {
    WaitUntil([&setup] { return setup.machine.RequestCount() > 0; }, 5s);
    setup.server.Kill();
    killed = Clock::now();
  });
  // Answers awaited far past the slack: an attempt that waited for the gone server's shows.
  const LinkCheckOutcome outcome = setup.Check(10s);
  const Clock::time_point end = Clock::now();
  killer.join();
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  ASSERT_EQ(outcome.attempts.size(), 2u);
  for (const LinkAttempt& attempt : outcome.attempts) {
    EXPECT_EQ(attempt.error, kLost) << attempt.baud;
    EXPECT_NE(attempt.systemError, 0u) << attempt.baud;  // a failure, not a read that timed out
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(end - killed).count(),
            kSlack.count());
}

TEST(RemoteLineCheck, ASpeedTheServerDoesNotConfirmFailsItsAttemptWithTheReason) {
  // A server that sets its line to 1200 baud whatever it is asked.
  ScriptedServer server([](const ScriptedPeer& peer) {
    peer.Send(kAgreeingOpening);
    peer.ReceiveUntil(kClientNegotiationEnd);
    for (int attempt = 0; attempt < 2; ++attempt) {
      peer.ReceiveUntil(kLineSetUpEnd);
      peer.Send(LineAnswers("00 00 04 B0"));
    }
    peer.Receive(2000ms);  // until the client closes
  });
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  TracedLine line;
  const LinkCheckOutcome outcome = RunLinkCheck(url, line.Open(url), nullptr);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  ASSERT_EQ(outcome.attempts.size(), 2u);
  EXPECT_EQ(outcome.attempts[0].error, "the device server did not confirm 9600 baud");
  EXPECT_EQ(outcome.attempts[1].error, "the device server did not confirm 57600 baud");
  EXPECT_TRUE(line.Traced("rfc2217: answer SET-BAUDRATE 1200"));
}

TEST(RemoteLine, NoConnectionIsAnOpenFailureWithTheReasonAndTheAddress) {
  const std::uint16_t nobody = FreeLoopbackPort();
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(nobody);
  PtyLine pty;
  Ser2Net server(pty.Path());
  TracedLine first;
  const std::unique_ptr<RemoteLine> held = first.Open(server.Url());
  const struct {
    const char* name;
    std::string url;
    std::uint32_t systemError;  // -1: any but 0 (a connection that ended)
    std::string reason;         // the whole reason, or its start before the system's words
    bool wholeReason;
  } cases[] = {
      {"refused", refused, ECONNREFUSED,
       "no connection to the device server at 127.0.0.1:" + std::to_string(nobody) +
           ": Connection refused",
       true},
      {"a name that does not resolve", "rfc2217://nohost.invalid:4001", 0,
       "the device server's name nohost.invalid could not be resolved: ", false},
      {"a second client", server.Url(), static_cast<std::uint32_t>(-1),
       "the device server closed the connection, saying \"Port already in use\" (is another "
       "client using its port?) (at 127.0.0.1:" +
           std::to_string(server.Port()) + ")",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EMiniCom e = OpenFailure(c.url);
    EXPECT_EQ(e.Code, EMiniCom::kOpen);
    if (c.systemError == static_cast<std::uint32_t>(-1)) {
      EXPECT_NE(e.SysError, 0u);
    } else {
      EXPECT_EQ(e.SysError, c.systemError);
    }
    const std::string reason = English(e.LineReason);
    if (c.wholeReason) {
      EXPECT_EQ(reason, c.reason);
    } else {
      EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
      EXPECT_GT(reason.size(), c.reason.size()) << "no system text after it";
    }
  }
  // The first client is still served.
  DCB dcb = LineAt(*held, CBR_57600);
  EXPECT_TRUE(held->SetState(dcb));
}

TEST(RemoteLine, AServerThatTurnsTheClientAwayIsAnOpenFailureWithItsReason) {
  // However the reason comes: after the negotiation in a write of its own (ser2net's way), only
  // once the client's bytes have come and are left unread (the close then a reset), or alone.
  const struct {
    const char* name;
    const char* opening;
    bool afterTheClient;
  } cases[] = {
      {"the negotiation, then the reason", kAgreeingOpening, false},
      {"the reason once the client's bytes are in, left unread", kAgreeingOpening, true},
      {"the reason alone", "", false},
  };
  const std::string said = "Port already in use\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c, &said](const ScriptedPeer& peer) {
      peer.Send(c.opening);
      if (c.afterTheClient) {
        EXPECT_TRUE(peer.Pending(kSlack)) << "the client sent nothing";
      }
      peer.Send(std::vector<std::uint8_t>(said.begin(), said.end()));
    });
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
    const EMiniCom e = OpenFailure(url);
    EXPECT_EQ(e.Code, EMiniCom::kOpen);
    EXPECT_EQ(English(e.LineReason),
              "the device server closed the connection, saying \"Port already in use\" (is "
              "another client using its port?) (at 127.0.0.1:" +
                  std::to_string(server.Port()) + ")");
  }
}

struct RemoteLineOnPty : ::testing::Test {
  PtyLine pty;
  Ser2Net server{pty.Path()};
  TracedLine traced;
  std::unique_ptr<RemoteLine> line = traced.Open(server.Url());

  void SetUp() override {
    DCB dcb = LineAt(*line, CBR_9600);
    ASSERT_TRUE(line->SetState(dcb));
  }
};

TEST_F(RemoteLineOnPty, TheSpeedSetReachesTheLineAndAnOtherSetUpIsRefused) {
  for (DWORD baud : {CBR_57600, CBR_9600}) {
    DCB dcb = LineAt(*line, baud);
    ASSERT_TRUE(line->SetState(dcb)) << baud;
    const termios tio = pty.Settings();
    EXPECT_EQ(cfgetospeed(&tio), baud == CBR_57600 ? B57600 : B9600);
    DCB got{};
    ASSERT_TRUE(line->GetState(got));
    EXPECT_EQ(got.BaudRate, baud);
  }
  // ser2net's pseudo-terminal has no modem lines: DTR and RTS left alone are a note, no failure.
  EXPECT_TRUE(traced.Traced(std::string("rfc2217: note: ") + kNoDtr));

  const auto other = [this](void (*change)(DCB&)) {
    DCB dcb = LineAt(*line, CBR_57600);
    change(dcb);
    return dcb;
  };
  DCB refused[] = {
      other([](DCB& d) { d.ByteSize = 7; }),
      other([](DCB& d) { d.Parity = EVENPARITY; }),
      other([](DCB& d) { d.StopBits = TWOSTOPBITS; }),
      other([](DCB& d) { d.fOutxCtsFlow = TRUE; }),
      other([](DCB& d) { d.fOutX = TRUE; }),
      other([](DCB& d) { d.fDtrControl = DTR_CONTROL_ENABLE; }),
      other([](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }),
      other([](DCB& d) { d.BaudRate = 0; }),
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    SetLastError(0);
    EXPECT_FALSE(line->SetState(refused[i])) << i;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << i;
    EXPECT_TRUE(line->FailureReason().empty()) << i;
    const termios tio = pty.Settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600) << "nothing sent for case " << i;
    DCB kept{};
    line->GetState(kept);
    EXPECT_EQ(kept.BaudRate, static_cast<DWORD>(CBR_9600)) << i;
  }
}

TEST_F(RemoteLineOnPty, ReadsHonourTheTimeOutsSetLast) {
  const struct {
    const char* name;
    COMMTIMEOUTS timeouts;
    int sendAfterMs;  // the far end sends `sent` bytes after this long (-1: nothing)
    std::vector<std::uint8_t> sent;
    std::uint32_t count;  // asked for
    std::uint32_t done;   // given
    long long ms;         // when the read ends: no sooner, and no later than the slack after
  } cases[] = {
      // The check's own: 100 + 50 ms a byte, 50 ms between bytes.
      {"a silent line: the whole budget", {50, 50, 100, 1, 1}, -1, {}, 4, 0, 300},
      // Reads that must end before their budget, given one far past the slack: a read that
      // waited it out shows.
      {"a reply cut short: the gap after its last byte",
       {50, 50, 10000, 1, 1},
       100,
       {0x00, 0x05},
       7,
       2,
       150},
      {"a whole reply: no wait beyond it", {50, 50, 10000, 1, 1}, 50, {0x00, 0x05, 0xFF}, 3, 3, 50},
      {"no time-outs: waits for every byte", {0, 0, 0, 0, 0}, 400, {0x01, 0x02}, 2, 2, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    COMMTIMEOUTS timeouts = c.timeouts;
    ASSERT_TRUE(line->SetTimeouts(timeouts));
    COMMTIMEOUTS got{};
    ASSERT_TRUE(line->GetTimeouts(got));
    EXPECT_EQ(got.ReadTotalTimeoutConstant, c.timeouts.ReadTotalTimeoutConstant);
    std::thread farEnd([this, &c] {
      if (c.sendAfterMs < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.sendAfterMs));
      pty.Send(c.sent);
    });
    std::vector<std::uint8_t> buffer(c.count);
    std::uint32_t done = 99;
    const Clock::time_point start = Clock::now();
    const std::chrono::microseconds cpu = ThreadCpu();
    EXPECT_TRUE(line->Read(buffer.data(), c.count, done));
    const long long ms = MsSince(start);
    const std::chrono::microseconds used = ThreadCpu() - cpu;
    farEnd.join();
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + done)),
              Hex(std::vector<std::uint8_t>(c.sent.begin(), c.sent.begin() + c.done)));
    EXPECT_GE(ms, c.ms);
    EXPECT_LE(ms, c.ms + kSlack.count());
    EXPECT_LT(used, 20ms) << "the wait spun";
  }
  COMMTIMEOUTS returnAtOnce{0xFFFFFFFFu, 0, 0, 0, 0};
  EXPECT_FALSE(line->SetTimeouts(returnAtOnce));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(RemoteLineOnPty, ThePurgeEmptiesWhatTheLineSentBeforeIt) {
  COMMTIMEOUTS timeouts{50, 50, 100, 1, 1};
  ASSERT_TRUE(line->SetTimeouts(timeouts));
  pty.Send({0x11, 0x22, 0x33});
  // Through ser2net to this side's socket, unread: the purge is what must drop them.
  ASSERT_TRUE(WaitUntil([&] { return QueuesOf(0, server.Port()).unread >= 3; }, kSlack))
      << "the bytes never reached this side";
  ASSERT_TRUE(line->Purge(PURGE_TXCLEAR | PURGE_RXCLEAR));
  EXPECT_TRUE(traced.Traced("rfc2217: answer PURGE-DATA 3"));
  std::uint8_t buffer[3] = {};
  std::uint32_t done = 99;
  EXPECT_TRUE(line->Read(buffer, 3, done));
  EXPECT_EQ(done, 0u);

  // Data after the purge is the line's again, and a write reaches the far end whole.
  const std::vector<std::uint8_t> request{0x00, 0x03, 0x00, 0xFF, 0x34};
  ASSERT_TRUE(line->Write(request.data(), 5, done));
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(Hex(pty.Receive(300ms)), Hex(request));

  EXPECT_FALSE(line->Purge(0x100));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(line->Escape(CLRDTR));
  EXPECT_FALSE(line->Escape(SETBREAK));
  std::uint32_t errors = 0;
  EXPECT_FALSE(line->LineErrors(errors));
}

TEST_F(RemoteLineOnPty, ADropIsALineFailureInWordsAndEveryCallAfterItSaysSo) {
  CMiniCom com;
  com.OpenLine(std::move(line));
  COMMTIMEOUTS timeouts{50, 50, 10000, 1, 1};  // far past the slack: waiting it out shows
  com.SetTimeouts(timeouts);
  std::thread killer([this] {
    std::this_thread::sleep_for(300ms);
    server.Kill();
  });
  const Clock::time_point start = Clock::now();
  std::uint8_t buffer[5];
  try {
    com.Read(buffer, 5);
    ADD_FAILURE() << "the read ended without an error";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Why, EMiniCom::Reason::ReadFailed);
    EXPECT_EQ(English(e.LineReason), kLost);
    EXPECT_NE(e.SysError, 0u);
  }
  killer.join();
  EXPECT_LT(MsSince(start), 300 + kSlack.count());
  const struct {
    const char* name;
    std::function<void()> call;
    EMiniCom::Reason reason;
  } after[] = {
      {"a set-up",
       [&com] {
         DCB dcb{};
         com.GetState(dcb);
         dcb.BaudRate = CBR_57600;
         com.SetState(dcb);
       },
       EMiniCom::Reason::SetStateFailed},
      {"a purge", [&com] { com.Purge(PURGE_TXCLEAR | PURGE_RXCLEAR); },
       EMiniCom::Reason::PurgeFailed},
      {"a write", [&com, &buffer] { com.Write(buffer, 5); }, EMiniCom::Reason::WriteFailed},
  };
  for (const auto& c : after) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Why, c.reason);
      EXPECT_EQ(English(e.LineReason), kLost);
    }
  }
}

}  // namespace
