// CMiniCom over a line served in the same process: the port's operations reach the far end as
// they would a device (bytes, the speed set, purges), the read time-outs set through CMiniCom
// decide what a reply that is late or stalls gives, and failures are reported as the system
// port's are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LineCase.h"
#include "sim/RegisterPeer.h"
#include "RegisterTimeouts.h"
#include "serial/InProcessLine.h"
#include "serial/MiniCom.h"
#include "sim/InProcessRegister.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kVersionQuery{0x00, 0x03, 0x00, 0x34, 0x34};
const Bytes kVersionReply{0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9};

// A register on an in-process line, set to `baud` with the register's time-outs.
struct InProcessBench {
  explicit InProcessBench(sim::RegisterConfig config, unsigned baud = 9600)
      : reg(std::move(config)), peer(reg) {
    com.OpenLine(std::make_unique<InProcessLine>(peer));
    DCB dcb{};
    com.GetState(dcb);
    dcb.BaudRate = baud;
    com.SetState(dcb);
    COMMTIMEOUTS t = kRegisterTimeouts;
    com.SetTimeouts(t);
  }
  // Reads `count` bytes; the short read's diagnostic and the bytes that came when it is short.
  std::string Read(Bytes& bytes, std::uint32_t count) {
    bytes.assign(count, 0xEE);
    try {
      com.Read(bytes.data(), count);
      return "";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, EMiniCom::kRead);
      EXPECT_EQ(e.SysError, 0u) << "a time-out is no system failure";
      return e.Msg;
    }
  }

  sim::InProcessRegister reg;
  RegisterPeer peer;
  CMiniCom com;
};

TEST(InProcessLine, CarriesTheBytesAtTheSpeedSetAndTheReplyBack) {
  for (unsigned baud : {9600u, 57600u}) {
    SCOPED_TRACE(baud);
    sim::RegisterConfig config;
    config.speeds = {57600};
    InProcessBench bench(config, baud);
    std::vector<std::pair<bool, Bytes>> seen;
    bench.com.SetMonitor([&](bool tx, const std::uint8_t* b, std::uint32_t n) {
      seen.emplace_back(tx, Bytes(b, b + n));
    });
    bench.com.Write(kVersionQuery.data(), static_cast<std::uint32_t>(kVersionQuery.size()));
    const auto requests = bench.reg.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, kVersionQuery);
    EXPECT_EQ(requests[0].speed, baud);
    Bytes reply;
    const std::string error = bench.Read(reply, 7);
    if (baud == 57600) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(reply, kVersionReply);
    } else {
      // Not the register's speed: nothing comes, and the read says so in the port's words.
      EXPECT_EQ(error.rfind("CMiniCom::Read need read 7, has read 0, time read ", 0), 0u) << error;
      EXPECT_EQ(reply, Bytes(7, 0xEE)) << "the buffer is left as it was";
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, kVersionQuery));
    EXPECT_EQ(seen[1].first, false);
  }
}

// The in-process line takes what the real lines take and refuses the rest as they do, so that a
// check run on it cannot set the line in a way the system's port or a device server would refuse.
// Only the speed is its own: it carries any (the emulated port knows two).
TEST(InProcessLine, RefusesEverySetUpTheOtherLinesRefuse) {
  const std::string ownSpeeds[] = {"unknown speed", "14400 baud", "230400 baud"};
  InProcessBench bench({});
  DCB set{};
  bench.com.GetState(set);
  for (const RefusedChange& c : kRefusedChanges) {
    if (std::find(std::begin(ownSpeeds), std::end(ownSpeeds), c.name) != std::end(ownSpeeds))
      continue;
    SCOPED_TRACE(c.name);
    DCB bad = set;
    c.spoil(bad);
    try {
      bench.com.SetState(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, EMiniCom::kSetState);
      EXPECT_EQ(e.SysError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    DCB still{};
    bench.com.GetState(still);
    EXPECT_EQ(std::memcmp(&still, &set, sizeof(DCB)), 0) << "a refused set-up changed the line";
  }
  for (const LineCase& c : kOtherLines) {
    SCOPED_TRACE(c.name);
    DCB other = WithLine(set, c);
    EXPECT_THROW(bench.com.SetState(other), EMiniCom);
  }
}

// The register's time-outs: 100 ms + 50 ms a byte in all, 50 ms between two bytes.
TEST(InProcessLine, ReadTimeoutsDecideWhatALateOrStalledReplyGives) {
  struct Case {
    const char* name;
    sim::FaultSpec fault;
    std::uint32_t has;  // bytes of the 7 that the read gets
  };
  const Case cases[] = {
      {"on time", {}, 7},
      {"late within the total (450 ms)", {sim::Fault::Delay, 440}, 7},
      {"late beyond the total", {sim::Fault::Delay, 460}, 0},
      {"a gap within the interval", {sim::Fault::Gap, 50, 3}, 7},
      {"a gap beyond the interval", {sim::Fault::Gap, 60, 3}, 3},
      {"a gap before the first byte is no interval", {sim::Fault::Gap, 300, 0}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config;
    config.faults[0x34] = c.fault;
    InProcessBench bench(config);
    bench.com.Write(kVersionQuery.data(), static_cast<std::uint32_t>(kVersionQuery.size()));
    Bytes reply;
    const std::string error = bench.Read(reply, 7);
    if (c.has == 7) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(reply, kVersionReply);
      continue;
    }
    EXPECT_EQ(error.rfind("CMiniCom::Read need read 7, has read " + std::to_string(c.has), 0), 0u)
        << error;
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + c.has),
              Bytes(kVersionReply.begin(), kVersionReply.begin() + c.has));
  }
}

TEST(InProcessLine, APurgeOfTheInputDropsTheUnreadReplyAndNothingElseDoes) {
  for (std::uint32_t flags : {0x0004u /* TXCLEAR */, 0x0008u /* RXCLEAR */, 0x000Cu}) {
    SCOPED_TRACE(flags);
    InProcessBench bench({});
    bench.com.Write(kVersionQuery.data(), static_cast<std::uint32_t>(kVersionQuery.size()));
    bench.com.Purge(flags);
    Bytes reply;
    const std::string error = bench.Read(reply, 7);
    if ((flags & PURGE_RXCLEAR) != 0) {
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(reply, kVersionReply);
    }
  }
}

TEST(InProcessLine, FailsAsTheSystemPortDoesAndStaysOpen) {
  InProcessBench bench({});
  try {
    bench.com.Escape(0xFFFF);
    ADD_FAILURE() << "an unknown line-signal function was taken";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kEscape);
    EXPECT_EQ(e.SysError, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(e.Msg, SysErrorText(ERROR_INVALID_PARAMETER));
    EXPECT_NE(e.Msg, "");
    EXPECT_EQ(LastErrorText(), e.Msg) << "the reason is the thread's last error";
  }
  EXPECT_TRUE(bench.com.IsOpen());
  EXPECT_EQ(bench.com.m_hPort, INVALID_HANDLE_VALUE) << "no device of this system";
  EXPECT_NO_THROW(bench.com.Escape(CLRDTR));
  std::uint32_t errors = 0;
  EXPECT_FALSE(bench.com.LineErrors(errors)) << "an in-process line counts no line errors";
}

TEST(InProcessLine, OpeningAnotherPortOrDestroyingClosesIt) {
  sim::InProcessRegister reg;
  RegisterPeer peer(reg);
  CMiniCom com;
  com.OpenLine(std::make_unique<InProcessLine>(peer));
  ASSERT_TRUE(com.IsOpen());
  EXPECT_THROW(com.OpenName("/nonexistent/velbo-tty"), EMiniCom);
  EXPECT_FALSE(com.IsOpen()) << "the failed open left the first line in use";
  com.Write(kVersionQuery.data(), static_cast<std::uint32_t>(kVersionQuery.size()));
  EXPECT_TRUE(reg.Requests().empty()) << "a closed port wrote";
}

}  // namespace
