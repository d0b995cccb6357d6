// The client against Debian's ser2net on 127.0.0.1, with a pseudo-terminal as the serial port
// behind it: what the line set-up does to the real line, data both ways, the purge, the server's
// end in the middle of a read, and a second client on the same port.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Deadline.h"
#include "HexText.h"
#include "PtyLine.h"
#include "Ser2Net.h"
#include "TelnetText.h"
#include "ThreadCpu.h"
#include "net/NetError.h"
#include "net/RemotePort.h"
#include "net/Rfc2217Url.h"
#include "sim/VirtualRegister.h"

namespace {

using namespace rfc2217;
using namespace std::chrono_literals;

// The order of the members matters: `server` is started on line.Path(), so `line` must be built
// first, and it is destroyed last. Each test gets a fresh fixture, hence its own ser2net and an
// empty trace.
struct Ser2NetTest : ::testing::Test {
  PtyLine line;
  Ser2Net server{line.Path()};
  std::vector<std::string> trace;

  RemotePort Connect() {
    RemotePortOptions options;
    // The callback holds `this`, so a port from Connect must not outlive the fixture.
    options.trace = [this](const std::string& text) { trace.push_back(text); };
    return RemotePort(*ParseRfc2217Url(server.Url()).endpoint, options);
  }
  bool Traced(const std::string& text) const {
    return std::find(trace.begin(), trace.end(), text) != trace.end();
  }
};

TEST_F(Ser2NetTest, TheSpeedAskedReachesTheLine) {
  RemotePort port = Connect();
  // 57600 comes twice with 9600 between, so the last round shows a real change back and not a
  // setting left from the first.
  for (const auto& [baud, speed] :
       {std::pair<std::uint32_t, speed_t>{57600, B57600}, {9600, B9600}, {57600, B57600}}) {
    // ser2net's pseudo-terminal has no modem lines: it leaves DTR and RTS unanswered.
    EXPECT_EQ(port.SetLine(baud), (std::vector<std::string>{kNoDtr, kNoRts})) << baud;
    const termios tio = line.Settings();
    EXPECT_EQ(cfgetospeed(&tio), speed) << baud;
    EXPECT_EQ(cfgetispeed(&tio), speed) << baud;
    // CSIZE masks out the data size; with the next check, which wants no parity, second stop bit
    // or RTS/CTS, the line is 8N1.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << baud;
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << baud;
    EXPECT_TRUE(Traced("rfc2217: answer SET-BAUDRATE " + std::to_string(baud))) << baud;
  }
  EXPECT_TRUE(Traced("telnet: received DO COM-PORT-OPTION"));
  EXPECT_TRUE(Traced("telnet: sent DONT ECHO"));
}

TEST_F(Ser2NetTest, EveryByteValuePassesBothWays) {
  RemotePort port = Connect();
  port.SetLine(9600);
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // After the 256 single values come the sequences Telnet treats specially: IAC IAC, CR NUL, CR
  // LF, IAC SE and IAC SB. Wrong escaping on either side would drop or change some of these 266
  // bytes.
  all.insert(all.end(), {0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x0A, 0xFF, 0xF0, 0xFF, 0xFA});

  ASSERT_EQ(port.Write(all, 1000), all.size());
  EXPECT_EQ(Hex(line.Receive(300ms)), Hex(all));

  line.Send(all);
  std::vector<std::uint8_t> got;
  const Deadline deadline(2s);
  // A read may bring only part of the data, so each one asks for the rest under one shared
  // deadline. If time runs out, the comparison below shows how far it came.
  while (got.size() < all.size() && !deadline.Passed()) {
    const std::vector<std::uint8_t> part = port.Read(all.size() - got.size(), deadline.LeftMs());
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Hex(got), Hex(all));
}

TEST_F(Ser2NetTest, PurgeIsConfirmed) {
  RemotePort port = Connect();
  port.SetLine(9600);
  EXPECT_NO_THROW(port.Purge());
  // Purge returning without an exception is not enough here: the trace must also hold the server's
  // own answer.
  EXPECT_TRUE(Traced("rfc2217: answer PURGE-DATA 3"));
}

TEST_F(Ser2NetTest, ASilentLineIsWaitedForWithoutSpinning) {
  RemotePort port = Connect();
  port.SetLine(9600);
  const Clock::time_point start = Clock::now();
  const std::chrono::microseconds cpu = ThreadCpu();
  // A timeout gives an empty result, not an exception. The lower bound shows that the full second
  // was waited, and the CPU limit that the thread slept: 20 ms is 2% of it.
  EXPECT_TRUE(port.Read(16, 1000).empty());
  EXPECT_GE(MsSince(start), 1000);
  EXPECT_LT(MsSince(start), 1000 + kSlack.count());
  EXPECT_LT(ThreadCpu() - cpu, 20ms);
}

TEST_F(Ser2NetTest, TheServersEndInAReadIsToldAtOnce) {
  RemotePort port = Connect();
  port.SetLine(9600);
  // The kill has to come from another thread, since this one is blocked in Read by then.
  std::thread killer([this] {
    std::this_thread::sleep_for(300ms);
    server.Kill();
  });
  const Clock::time_point start = Clock::now();
  const std::chrono::microseconds cpu = ThreadCpu();
  try {
    port.Read(16, 10000);  // far past the slack: a read that waited it out shows
    // ADD_FAILURE does not leave the function as FAIL would, so the join below is still reached;
    // destroying a thread not yet joined would end the program.
    ADD_FAILURE() << "the read ended without an error";
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Lost);
    EXPECT_EQ(e.reason(), "the connection to the device server was lost");
    EXPECT_EQ(e.address(), "127.0.0.1:" + std::to_string(server.Port()));
  }
  killer.join();
  // The 300 ms are the killer's sleep; only the slack is left for noticing the loss.
  EXPECT_LT(MsSince(start), 300 + kSlack.count());
  EXPECT_LT(ThreadCpu() - cpu, 20ms);
  // And so does every call after it.
  EXPECT_THROW(port.Write({0x01}, 100), NetError);
}

TEST_F(Ser2NetTest, ASecondClientIsTurnedAwayAndSaysSo) {
  RemotePort first = Connect();
  first.SetLine(9600);
  try {
    // Inside the try block with SetLine, so the refusal may show while connecting or only during
    // the set-up.
    RemotePort second = Connect();
    second.SetLine(9600);
    ADD_FAILURE() << "a second client was served";
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::InUse) << e.what();
    EXPECT_EQ(e.reason(),
              "the device server closed the connection, saying \"Port already in use\" (is "
              "another client using its port?)");
  }
  // The first is still served.
  line.Send({0x42});
  EXPECT_EQ(Hex(first.Read(1, 1000)), "42");
}

TEST(Ser2NetRegister, TheRegisterAnswersOnceTheSpeedHasReachedItsLine) {
  // A register that answers at 57600 only, behind ser2net: its own record of each request shows
  // the line speed the client's SET-BAUDRATE gave its line.
  sim::RegisterConfig config;
  config.speeds = {57600};
  sim::VirtualRegister machine(config);
  Ser2Net server(machine.SlavePath());
  RemotePort port(*ParseRfc2217Url(server.Url()).endpoint, {});
  const std::vector<std::uint8_t> versionRequest{0x00, 0x03, 0x00, 0x34, 0x34};
  const auto reply = [&port] {
    std::vector<std::uint8_t> got;
    const Deadline deadline(500ms);
    // 7 is the length of the whole reply. When the register stays silent the loop runs out its 500
    // ms and returns nothing, which is what the 9600 case expects.
    while (got.size() < 7 && !deadline.Passed()) {
      const std::vector<std::uint8_t> part = port.Read(7 - got.size(), deadline.LeftMs());
      got.insert(got.end(), part.begin(), part.end());
    }
    return got;
  };

  port.SetLine(9600);
  port.Purge();
  // The write succeeds at the wrong speed too, as it only hands the bytes over; the missing reply
  // is what shows the mismatch.
  ASSERT_EQ(port.Write(versionRequest, 1000), versionRequest.size());
  EXPECT_EQ(Hex(reply()), "");

  port.SetLine(57600);
  port.Purge();
  ASSERT_EQ(port.Write(versionRequest, 1000), versionRequest.size());
  EXPECT_EQ(Hex(reply()), "00 05 00 B4 03 02 B9");

  const std::vector<sim::ReceivedFrame> requests = machine.Requests();
  // Must stop the test on failure, because the lines below index both records. The first record
  // proves that the request at 9600 did arrive and was left unanswered, not lost on the way.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].speed, 9600u);
  EXPECT_FALSE(requests[0].answered);
  EXPECT_EQ(requests[1].speed, 57600u);
  EXPECT_TRUE(requests[1].answered);
  EXPECT_EQ(Hex(requests[1].bytes), Hex(versionRequest));
}

}  // namespace
