// How the register finds requests in what the line brings: noise before them, broken frames,
// frames split over several writes, and frames left unfinished.
#include <gtest/gtest.h>

#include "Deadline.h"
#include "SimClient.h"
#include "sim/VirtualRegister.h"

namespace {

const Bytes kQueryVersion{0x00, 0x03, 0x00, 0x34, 0x34};
const std::string kVersion302 = "00 05 00 B4 03 02 B9";

Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct NoiseCase {
  const char* name;
  Bytes noise;  // sent in the same write, just before a good version query
};

void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

class NoiseBeforeRequest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseBeforeRequest, RequestIsStillAnswered) {
  sim::VirtualRegister reg;
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(Join(GetParam().noise, kQueryVersion))), kVersion302);
  const auto seen = reg.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(Hex(seen.back().bytes), Hex(kQueryVersion));
  EXPECT_TRUE(seen.back().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Resync, NoiseBeforeRequest,
    ::testing::Values(
        NoiseCase{"bytes_without_start", {0xFF, 0xFF, 0x12}},
        NoiseCase{"start_bytes_too_short_a_size", {0x00, 0x00, 0x01}},
        // A start and a size that swallow the request: the broken frame is seen through.
        NoiseCase{"false_start_with_size", {0x00, 0x05}},
        NoiseCase{"broken_frame", {0x00, 0x03, 0x00, 0x34, 0x00}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Framing, TwoRequestsInOneWriteGetTwoReplies) {
  sim::VirtualRegister reg;
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(Join(kQueryVersion, {0x00, 0x03, 0x00, 0x15, 0x15}))),
            kVersion302 + " 00 0B 00 95 31 32 33 34 35 36 37 38 39");
}

// A register that holds an unfinished frame as long as a late test may take between its writes.
sim::RegisterConfig PatientRegister() {
  sim::RegisterConfig config;
  config.frameSilence = kSlack;
  return config;
}

// Sends `bytes` and waits until the register has read them: they arrive as a write of their own.
void SendAndWaitRead(SimClient& client, const sim::VirtualRegister& reg, const Bytes& bytes) {
  const std::uint64_t total = reg.BytesRead() + bytes.size();
  client.Send(bytes);
  ASSERT_TRUE(WaitUntil([&] { return reg.BytesRead() == total; }, kSlack))
      << reg.BytesRead() << " bytes read of " << total;
}

// Waits until the register has given up the unfinished frame it holds.
void WaitGivenUp(const sim::VirtualRegister& reg) {
  ASSERT_TRUE(WaitUntil([&] { return reg.FramesGivenUp() == 1; }, kSlack))
      << "the unfinished frame was not given up";
}

TEST(Framing, RequestInPiecesIsAssembled) {
  sim::VirtualRegister reg(PatientRegister());
  SimClient client(reg.SlavePath());
  SendAndWaitRead(client, reg, {0x00});
  SendAndWaitRead(client, reg, {0x03, 0x00});
  client.Send({0x34, 0x34});
  EXPECT_EQ(Hex(client.ReadUntilQuiet()), kVersion302);
  EXPECT_EQ(reg.FramesGivenUp(), 0u);
}

TEST(Framing, UnfinishedFrameIsDroppedAfterSilence) {
  sim::VirtualRegister reg;
  SimClient client(reg.SlavePath());
  SendAndWaitRead(client, reg, {0x00, 0x03, 0x00});
  WaitGivenUp(reg);
  // Were the head still held, these two bytes would finish the request.
  SendAndWaitRead(client, reg, {0x34, 0x34});
  EXPECT_EQ(Hex(client.ReadUntilQuiet(milliseconds(300))), "");
  EXPECT_TRUE(reg.Requests().empty());
}

TEST(Framing, RequestAfterAnUnfinishedFrameIsAnsweredAlone) {
  sim::VirtualRegister reg;
  SimClient client(reg.SlavePath());
  SendAndWaitRead(client, reg, {0x00, 0x06, 0x00, 0x04});  // a memory read cut short
  WaitGivenUp(reg);
  const auto sent = Clock::now();
  client.Send(kQueryVersion);
  const auto got = client.ReadTimed(7, milliseconds(10000));  // past the bound below
  ASSERT_EQ(got.size(), 7u);
  EXPECT_LT(got.back().at - sent, kSlack) << "the request was not answered as it came";
  const auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 1u) << "the cut frame must not be joined to the request";
  EXPECT_EQ(Hex(seen[0].bytes), Hex(kQueryVersion));
}

TEST(Framing, BrokenFrameIsRecordedUnanswered) {
  sim::VirtualRegister reg;
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x04, 0x00, 0x34, 0x01, 0x00})), "");
  // A fresh request right after it is not swallowed by what the broken one left.
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  const auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Hex(seen[0].bytes), "00 04 00 34 01 00");
  EXPECT_FALSE(seen[0].answered);
  EXPECT_TRUE(seen[1].answered);
}

}  // namespace
