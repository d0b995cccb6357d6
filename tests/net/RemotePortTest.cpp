// The client against a server played by the test: what ser2net never does (another speed
// confirmed, no answer, a refused option, an overlong suboption, bytes cut at any point).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Deadline.h"
#include "HexText.h"
#include "ScriptedServer.h"
#include "TelnetText.h"
#include "net/NetError.h"
#include "net/RemotePort.h"

namespace {

using namespace rfc2217;
using namespace std::chrono_literals;

struct Client {
  std::vector<std::string> trace;
  RemotePortOptions Options(std::chrono::milliseconds answerTimeout = 300ms) {
    RemotePortOptions options;
    options.answerTimeout = answerTimeout;
    options.trace = [this](const std::string& line) { trace.push_back(line); };
    return options;
  }
  bool Traced(const std::string& line) const {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  }
};

Endpoint Local(std::uint16_t port) { return {"127.0.0.1", port}; }

// Line data read until `count` bytes came or a second passed.
std::vector<std::uint8_t> ReadCount(RemotePort& port, std::size_t count) {
  std::vector<std::uint8_t> got;
  const Deadline deadline(1s);
  while (got.size() < count && !deadline.Passed()) {
    const std::vector<std::uint8_t> part = port.Read(count - got.size(), deadline.LeftMs());
    got.insert(got.end(), part.begin(), part.end());
  }
  return got;
}

TEST(RemotePort, BytesCutAnywhereDecodeTheSame) {
  // Data with doubled 0xFF, an answer, a negotiation and CR NUL in BINARY mode, cut into two
  // reads at every position.
  const std::vector<std::uint8_t> wire =
      Wire("01 FF FF 02 FF FA 2C 70 03 FF F0 FF FB 01 0D 00 FF FF FF FF 03");
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    std::vector<std::uint8_t> opening;
    std::vector<std::uint8_t> fromClient;
    bool firstRead = false;
    {
      ScriptedServer server([&](const ScriptedPeer& peer) {
        peer.Send(kAgreeingOpening);
        opening = peer.ReceiveUntil(kClientNegotiationEnd);
        peer.Send(std::vector<std::uint8_t>(wire.begin(), wire.begin() + cut));
        // With nothing after the cut the client may be done and gone before it is looked at.
        firstRead = cut == wire.size() || peer.WaitAllRead(kSlack);
        peer.Send(std::vector<std::uint8_t>(wire.begin() + cut, wire.end()));
        fromClient = peer.Receive(1000ms);  // until the client closes
      });
      Client client;
      RemotePort port(Local(server.Port()), client.Options());
      EXPECT_EQ(Hex(ReadCount(port, 8)), "01 FF 02 0D 00 FF FF 03") << "cut at " << cut;
      EXPECT_TRUE(client.Traced("rfc2217: received PURGE-DATA 3")) << "cut at " << cut;
      EXPECT_TRUE(client.Traced("telnet: sent DONT ECHO")) << "cut at " << cut;
      EXPECT_EQ(port.Write({0x10, 0xFF, 0x11}, 1000), 3u);
    }
    EXPECT_EQ(Hex(opening), "FF FB 00 FF FD 00 FF FB 2C") << "cut at " << cut;
    EXPECT_EQ(Hex(fromClient), "FF FE 01 10 FF FF 11") << "cut at " << cut;
    EXPECT_TRUE(firstRead) << "cut at " << cut << ": the client never read the first part alone";
  }
}

TEST(RemotePort, TheOpeningIsAnsweredAtOnceNotAfterAPause) {
  // The server talks on (a NOP) the moment the client has taken its opening in, and looks, when
  // the client takes that NOP in, whether the client's answer has come: a client that waited for
  // a pause after the opening reads the NOP before it answers.
  std::mutex mutex;
  std::optional<ScriptedPeer> serverEnd;
  std::promise<void> looked;
  std::future<void> lookedDone = looked.get_future();
  std::vector<std::uint8_t> answer;
  std::optional<bool> answeredFirst;
  {
    ScriptedServer server([&](const ScriptedPeer& peer) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        serverEnd = peer;
      }
      peer.Send(kAgreeingOpening);
      lookedDone.wait_for(kSlack);  // the client's bytes left unread until then
      answer = peer.ReceiveUntil(kClientNegotiationEnd);
      peer.Receive(1000ms);  // until the client closes
    });
    RemotePortOptions options;
    options.trace = [&](const std::string& line) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (line == "telnet: received DO COM-PORT-OPTION") serverEnd->Send("FF F1");
      if (line == "telnet: received NOP") answeredFirst = serverEnd->Pending(kSlack);
    };
    RemotePort port(Local(server.Port()), options);
    const bool read = WaitUntil(
        [&] {
          port.Read(1, 10);
          const std::lock_guard<std::mutex> lock(mutex);
          return answeredFirst.has_value();
        },
        kSlack);
    looked.set_value();
    ASSERT_TRUE(read) << "the NOP never came to the client";
  }
  EXPECT_TRUE(*answeredFirst) << "the client read on past the opening before it answered";
  EXPECT_EQ(Hex(answer), "FF FB 00 FF FD 00 FF FB 2C");
}

TEST(RemotePort, LineSetUpConfirmed) {
  std::vector<std::uint8_t> requests;
  {
    ScriptedServer server([&](const ScriptedPeer& peer) {
      peer.Send(kAgreeingOpening);
      requests = peer.ReceiveUntil(kLineSetUpEnd);  // the client's negotiation, then the set-up
      peer.Send(LineAnswers("00 00 E1 00"));
      peer.Receive(1000ms);
    });
    Client client;
    RemotePort port(Local(server.Port()), client.Options());
    EXPECT_EQ(port.SetLine(57600), std::vector<std::string>{});
    EXPECT_TRUE(client.Traced("rfc2217: answer SET-BAUDRATE 57600"));
    EXPECT_TRUE(client.Traced("rfc2217: answer SET-CONTROL RTS off"));
  }
  // RFC 2217's order, the modem lines, then the data size asked as the fence.
  EXPECT_EQ(Hex(requests),
            "FF FB 00 FF FD 00 FF FB 2C FF FA 2C 01 00 00 E1 00 FF F0 FF FA 2C 02 08 FF F0 FF FA "
            "2C 03 01 FF F0 "
            "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0 FF FA 2C 05 09 FF F0 "
            "FF FA 2C 05 0C FF F0 FF FA 2C 02 00 FF F0");
}

struct FailureCase {
  const char* name;
  const char* opening;  // the server's negotiation
  const char* after;    // what it waits for from the client
  const char* answers;  // what it sends then
  NetError::Kind kind;
  const char* reason;
  std::vector<std::string> notes;  // when the set-up succeeds
};

TEST(RemotePort, WhatAServerThatFallsShortComesTo) {
  const FailureCase cases[] = {
      {"another speed confirmed",
       kAgreeingOpening,
       kLineSetUpEnd,
       "FF FA 2C 65 00 00 96 00 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 "
       "FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0 FF FA 2C 66 08 FF F0",
       NetError::Kind::NotConfirmed,
       "the device server did not confirm 57600 baud",
       {}},
      {"no answer at all",
       kAgreeingOpening,
       kLineSetUpEnd,
       "",
       NetError::Kind::NotConfirmed,
       "the device server did not confirm 57600 baud",
       {}},
      {"the stop bits not answered",
       kAgreeingOpening,
       kLineSetUpEnd,
       "FF FA 2C 65 00 00 E1 00 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 "
       "FF FA 2C 69 01 FF F0 FF FA 2C 66 08 FF F0",
       NetError::Kind::NotConfirmed,
       "the device server did not confirm one stop bit",
       {}},
      {"modem lines ignored: only noted",
       kAgreeingOpening,
       kLineSetUpEnd,
       "FF FA 2C 65 00 00 E1 00 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 "
       "FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0 FF FA 2C 66 08 FF F0",
       NetError::Kind::NotConfirmed,
       "",
       {kNoDtr, kNoRts}},
      {"a server without RFC 2217",
       "FF FD 00 FF FB 00",
       kClientNegotiationEnd,
       "FF FE 2C",
       NetError::Kind::Negotiation,
       "the device server refused the COM-PORT-OPTION (is RFC 2217 enabled on its port?)",
       {}},
      {"a server without BINARY",
       "FF FD 2C",
       "FF FD 00",
       "FF FE 00 FF FC 00",
       NetError::Kind::Negotiation,
       "the device server refused BINARY transmission",
       {}},
      {"a server that never negotiates",
       "",
       kClientNegotiationEnd,
       "",
       NetError::Kind::Negotiation,
       "the device server did not answer the Telnet negotiation within 300 ms",
       {}},
  };
  for (const FailureCase& c : cases) {
    ScriptedServer server([&](const ScriptedPeer& peer) {
      peer.Send(c.opening);
      peer.ReceiveUntil(c.after);
      peer.Send(c.answers);
      // Held far past the answer time-out and the slack, and given up when the client closes:
      // a client that waited on until the server let go shows.
      peer.Receive(10000ms);
    });
    Client client;
    const Clock::time_point start = Clock::now();
    try {
      RemotePort port(Local(server.Port()), client.Options());
      EXPECT_EQ(port.SetLine(57600), c.notes) << c.name;
      EXPECT_EQ(std::string(c.reason), "") << c.name << ": no failure";
    } catch (const NetError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      EXPECT_EQ(e.what(), std::string(c.reason)) << c.name;
      EXPECT_EQ(e.address(), "127.0.0.1:" + std::to_string(server.Port())) << c.name;
      // The answer time-out, not more.
      EXPECT_LT(MsSince(start), 300 + kSlack.count()) << c.name;
    }
  }
}

TEST(RemotePort, APurgeDropsTheDataThatCameBeforeItsAnswer) {
  ScriptedServer server([&](const ScriptedPeer& peer) {
    peer.Send(kAgreeingOpening);
    peer.ReceiveUntil(kClientNegotiationEnd);
    peer.Send("11 22");
    peer.ReceiveUntil("FF FA 2C 0C 03 FF F0");
    peer.Send("44 FF FA 2C 70 03 FF F0 33");
    peer.Receive(1000ms);
  });
  Client client;
  RemotePort port(Local(server.Port()), client.Options());
  EXPECT_EQ(Hex(ReadCount(port, 1)), "11");  // the rest stays unread
  port.Purge();
  EXPECT_EQ(Hex(ReadCount(port, 1)), "33");
  EXPECT_EQ(Hex(port.Read(8, 100)), "");
}

TEST(RemotePort, LineDataPastItsBufferIsDiscardedAndCountedAndAPurgeStillClears) {
  // 10000 bytes while the set-up's answers are awaited: the first 4096 are kept, as a driver's
  // buffer keeps them; then 10000 more before the purge's answer, and 3 after it.
  std::vector<std::uint8_t> flood(10000);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i % 251);
  ScriptedServer server([&](const ScriptedPeer& peer) {
    peer.Send(kAgreeingOpening);
    peer.ReceiveUntil(kLineSetUpEnd);
    peer.Send(flood);
    peer.Send(LineAnswers("00 00 E1 00"));
    peer.ReceiveUntil("FF FA 2C 0C 03 FF F0");
    peer.Send(flood);
    peer.Send("FF FA 2C 70 03 FF F0 01 02 03");
    peer.Receive(1000ms);
  });
  Client client;
  RemotePort port(Local(server.Port()), client.Options(1000ms));
  port.SetLine(57600);
  EXPECT_TRUE(client.Traced(
      "rfc2217: 5904 bytes of line data discarded: the 4096 bytes kept unread were full"));
  EXPECT_EQ(ReadCount(port, 4096), std::vector<std::uint8_t>(flood.begin(), flood.begin() + 4096));
  EXPECT_EQ(Hex(port.Read(8, 100)), "");
  port.Purge();
  EXPECT_EQ(Hex(ReadCount(port, 3)), "01 02 03");
  EXPECT_EQ(Hex(port.Read(8, 100)), "");
}

// A suboption over the limit, and one another command cuts short after its first byte: each is
// dropped, traced with its length, and the session goes on.
TEST(RemotePort, ADroppedSuboptionIsTracedWithItsLengthAndTheSessionGoesOn) {
  std::string overlong = "FF FA 2C 65";
  for (int i = 0; i < 1000; ++i) overlong += " 41";
  overlong += " FF F0 33";
  const std::pair<std::string, const char*> cases[] = {
      {overlong,
       "telnet: dropped a suboption of COM-PORT-OPTION (1001 bytes, over 256 or cut short)"},
      {"FF FA 2C 65 FF F1 33",
       "telnet: dropped a suboption of COM-PORT-OPTION (1 byte, over 256 or cut short)"}};
  for (const auto& [sent, traced] : cases) {
    SCOPED_TRACE(traced);
    ScriptedServer server([&sent = sent](const ScriptedPeer& peer) {
      peer.Send(kAgreeingOpening);
      peer.ReceiveUntil(kClientNegotiationEnd);
      peer.Send(sent);
      peer.Receive(1000ms);
    });
    Client client;
    RemotePort port(Local(server.Port()), client.Options());
    EXPECT_EQ(Hex(ReadCount(port, 1)), "33");
    EXPECT_TRUE(client.Traced(traced));
  }
}

}  // namespace
