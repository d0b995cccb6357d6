// Reads and writes through a pseudo-terminal with the register's time-outs: exact counts, short
// reads and their diagnostic, the interval rule, raw bytes both ways, and the monitor.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "Deadline.h"
#include "PortTiming.h"
#include "PtyLine.h"
#include "RegisterTimeouts.h"
#include "serial/MiniCom.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The register's line: 50 ms between bytes, 50 ms a byte plus 100 ms in all, 1 ms writes.
class PortOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    com_.OpenName(line_.Path());
    SetTimeouts(kRegisterTimeouts);
  }
  void SetTimeouts(COMMTIMEOUTS t) { com_.SetTimeouts(t); }

  // A read that must come up short: its error taken apart, and how long it took.
  struct ShortRead {
    std::int32_t code = -1;
    std::string msg;
    std::uint32_t sysError = 0xFFFFFFFFu;
    bool diagnostic = false;  // msg has the form of the read diagnostic
    unsigned long need = 0, has = 0, reportedMs = 0;
    long long ms = 0;
  };
  ShortRead ReadShort(void* buffer, std::uint32_t count) {
    ShortRead r;
    const auto start = Clock::now();
    try {
      com_.Read(buffer, count);
      ADD_FAILURE() << "the read of " << count << " bytes came back complete";
    } catch (const EMiniCom& e) {
      r.code = e.Code;
      r.msg = e.Msg;
      r.sysError = e.SysError;
    }
    r.ms = MsSince(start);
    static const std::regex form(
        "CMiniCom::Read need read (\\d+), has read (\\d+), time read (\\d+)");
    std::smatch m;
    r.diagnostic = std::regex_match(r.msg, m, form);
    if (r.diagnostic) {
      r.need = std::stoul(m[1]);
      r.has = std::stoul(m[2]);
      r.reportedMs = std::stoul(m[3]);
    }
    return r;
  }

  PtyLine line_;
  CMiniCom com_;
};

// Every byte a line discipline could act on: NUL, ^C, ^D, LF, CR, XON, XOFF, ^Z, DEL, 0xFF.
const Bytes kAwkwardBytes = {0x00, 0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0xFF, 0x0A};

TEST_F(PortOnLine, NoAnswerGivesUpAfterTheTotalBudgetWithTheDiagnostic) {
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  const ShortRead r = ReadShort(buffer, 2);
  EXPECT_EQ(r.code, EMiniCom::kRead);
  ASSERT_TRUE(r.diagnostic) << r.msg;
  EXPECT_EQ(r.need, 2u);
  EXPECT_EQ(r.has, 0u);
  // 100 + 2 × 50 ms.
  EXPECT_GE(r.ms, 190);
  EXPECT_LE(r.ms, 200 + kSlack.count());
  const auto reported = static_cast<long long>(r.reportedMs);
  EXPECT_LE(reported, r.ms + 2) << "the reported time is longer than the read";
  EXPECT_GE(reported + 60, r.ms) << "the reported time is far shorter than the read";
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[1], 0xEE);
  EXPECT_EQ(r.sysError, 0u) << "a time-out is no system error";
}

TEST_F(PortOnLine, OneByteOfTwoIsAShortReadThatKeepsTheByte) {
  std::uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
  line_.Send({0x42});
  const ShortRead r = ReadShort(buffer, 2);
  EXPECT_EQ(r.code, EMiniCom::kRead);
  ASSERT_TRUE(r.diagnostic) << r.msg;
  EXPECT_EQ(r.need, 2u);
  EXPECT_EQ(r.has, 1u);
  EXPECT_EQ(buffer[0], 0x42);
  EXPECT_EQ(buffer[1], 0xEE);
  EXPECT_EQ(buffer[2], 0xEE);
}

// The reply stalls after 3 bytes: the 50 ms interval ends the read long before the 10.5 s that
// 10 bytes are given in all here, a budget far past the slack so that a read that ran on shows.
TEST_F(PortOnLine, TheIntervalRuleCutsAStalledReply) {
  SetTimeouts({50, 50, 10000, 1, 1});
  std::uint8_t buffer[10] = {};
  LatePeer peer(line_, 30ms, {1, 2, 3});
  const ShortRead r = ReadShort(buffer, 10);
  const auto end = Clock::now();
  EXPECT_EQ(r.code, EMiniCom::kRead);
  ASSERT_TRUE(r.diagnostic) << r.msg;
  EXPECT_EQ(r.has, 3u);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
  const auto afterLast =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - peer.SentAt()).count();
  EXPECT_GE(afterLast, 45) << "the read did not wait out the interval after the last byte";
  // The bytes at 30 ms and the 50 ms interval after them.
  EXPECT_LT(r.ms, 30 + 50 + kSlack.count()) << "the read ran on towards the total budget";
}

TEST_F(PortOnLine, AReplyThatIsThereComesBackWholeAndUnchanged) {
  line_.Send(kAwkwardBytes);
  Bytes got(kAwkwardBytes.size(), 0xEE);
  com_.Read(got.data(), static_cast<std::uint32_t>(got.size()));
  EXPECT_EQ(got, kAwkwardBytes);
  EXPECT_TRUE(line_.Receive(30ms).empty()) << "the line echoed what it received";
}

TEST_F(PortOnLine, AReplyInPiecesIsGatheredByOneRead) {
  SetTimeouts({300, 50, 1000, 1, 1});
  LatePeer first(line_, 20ms, {1, 2});
  LatePeer second(line_, 60ms, {3, 4, 5});
  Bytes got(5, 0);
  com_.Read(got.data(), 5);
  EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(PortOnLine, CountZeroWithNullBufferIsFineBothWays) {
  // Time-outs far past the slack: a transfer of nothing that waited for them shows.
  SetTimeouts({0, 0, 10000, 0, 10000});
  const auto start = Clock::now();
  EXPECT_NO_THROW(com_.Read(nullptr, 0));
  EXPECT_NO_THROW(com_.Write(nullptr, 0));
  EXPECT_LT(MsSince(start), kSlack.count()) << "a transfer of nothing waited for the time-outs";
  EXPECT_TRUE(line_.Receive(30ms).empty());
}

TEST_F(PortOnLine, WrittenBytesArriveByteForByte) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  all.insert(all.end(), kAwkwardBytes.begin(), kAwkwardBytes.end());
  com_.Write(all.data(), static_cast<std::uint32_t>(all.size()));
  EXPECT_EQ(line_.Receive(100ms), all);
}

// Nobody reads the other end: the line takes what fits in its buffers, the write time-out ends
// the call and the rest shows as a short write.
TEST_F(PortOnLine, AWriteTheLineCannotTakeIsCodeTwoWithEmptyText) {
  SetTimeouts({50, 50, 100, 0, 100});
  Bytes sent;
  com_.SetMonitor([&](bool tx, const std::uint8_t* bytes, std::uint32_t count) {
    if (tx) sent.insert(sent.end(), bytes, bytes + count);
  });
  const Bytes big(4u << 20, 0x55);
  const auto start = Clock::now();
  try {
    com_.Write(big.data(), static_cast<std::uint32_t>(big.size()));
    FAIL() << "4 MiB went into a line nobody reads";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kWrite);
    EXPECT_EQ(e.Msg, "");
  }
  EXPECT_LT(MsSince(start), 100 + kSlack.count()) << "the write outlasted its 100 ms";
  EXPECT_GT(sent.size(), 0u) << "the monitor did not see the part that was written";
  EXPECT_LT(sent.size(), big.size());
  EXPECT_EQ(line_.Receive(50ms).size(), sent.size()) << "the monitor and the line disagree";
}

TEST_F(PortOnLine, AWriteToAHungUpLineIsCodeTwoWithTheSystemsError) {
  line_.HangUp();
  const Bytes frame = {0x00, 0x03, 0x00, 0x34, 0x34};
  try {
    com_.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
    FAIL() << "a write to a hung-up line succeeded";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kWrite);
    EXPECT_EQ(e.Msg, "");
    EXPECT_EQ(e.SysError, static_cast<std::uint32_t>(EIO));
  }
  EXPECT_TRUE(com_.IsOpen());
}

// A failed read reports no bytes, so it shows as a short read at once, with the system's error
// that tells it from silence.
TEST_F(PortOnLine, AReadFromAHungUpLineIsCodeOneWithNothingReadAndTheSystemsError) {
  SetTimeouts({0, 0, 0, 0, 0});  // only a failure can end this read
  line_.HangUp();
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  const ShortRead r = ReadShort(buffer, 2);
  EXPECT_EQ(r.code, EMiniCom::kRead);
  ASSERT_TRUE(r.diagnostic) << r.msg;
  EXPECT_EQ(r.has, 0u);
  EXPECT_EQ(r.sysError, static_cast<std::uint32_t>(EIO));
  EXPECT_TRUE(com_.IsOpen());
}

TEST_F(PortOnLine, TheMonitorSeesWritesAndTheBytesOfAShortRead) {
  struct Seen {
    bool tx;
    Bytes bytes;
  };
  std::vector<Seen> seen;
  com_.SetMonitor([&](bool tx, const std::uint8_t* bytes, std::uint32_t count) {
    seen.push_back({tx, Bytes(bytes, bytes + count)});
  });
  const Bytes frame = {0x00, 0x03, 0x00, 0x34, 0x34};
  com_.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
  ASSERT_EQ(line_.Receive(50ms), frame);
  line_.Send({0x00});
  std::uint8_t reply[2] = {};
  EXPECT_THROW(com_.Read(reply, 2), EMiniCom);
  com_.Read(nullptr, 0);
  com_.Write(nullptr, 0);

  ASSERT_EQ(seen.size(), 2u) << "calls for no bytes, or a missing call";
  EXPECT_TRUE(seen[0].tx);
  EXPECT_EQ(seen[0].bytes, frame);
  EXPECT_FALSE(seen[1].tx);
  EXPECT_EQ(seen[1].bytes, Bytes{0x00});
}

TEST(ClosedPort, EveryOperationIsASilentNoOp) {
  CMiniCom com;
  int calls = 0;
  com.SetMonitor([&](bool, const std::uint8_t*, std::uint32_t) { ++calls; });
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  DCB dcb{};
  dcb.BaudRate = 4242;
  COMMTIMEOUTS timeouts{7, 7, 7, 7, 7};
  EXPECT_NO_THROW(com.Read(buffer, 4));
  EXPECT_NO_THROW(com.Write(buffer, 4));
  EXPECT_NO_THROW(com.GetState(dcb));
  EXPECT_NO_THROW(com.SetState(dcb));
  EXPECT_NO_THROW(com.GetTimeouts(timeouts));
  EXPECT_NO_THROW(com.SetTimeouts(timeouts));
  EXPECT_NO_THROW(com.Purge(0xFFFFFFFFu));
  EXPECT_NO_THROW(com.Escape(12345));
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(dcb.BaudRate, 4242u);
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 7u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(com.m_PortNum, 0);
  EXPECT_FALSE(com.IsOpen());
}

}  // namespace
