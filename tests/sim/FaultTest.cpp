// Faults on the wire: what a spoiled reply looks like byte for byte, when its bytes come, and
// how long a fault lasts.
#include <gtest/gtest.h>

#include "Deadline.h"
#include "SimClient.h"
#include "sim/VirtualRegister.h"

namespace {

using sim::Fault;
using sim::FaultSpec;

const Bytes kQueryVersion{0x00, 0x03, 0x00, 0x34, 0x34};
const std::string kVersion302 = "00 05 00 B4 03 02 B9";

FaultSpec FaultOf(Fault kind, int ms = 0, int count = 0, int value = -1, int times = -1) {
  return FaultSpec{kind, ms, count, value, times};
}

struct FaultCase {
  const char* name;
  FaultSpec fault;
  std::string wire;  // what the client reads after the version query
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultOnTheWire : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultOnTheWire, SpoilsTheReplyAsSaid) {
  const FaultCase& c = GetParam();
  sim::RegisterConfig config;
  config.faults[0x34] = c.fault;
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), c.wire);
  const auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].answered, c.fault.kind != Fault::Silence);
}

INSTANTIATE_TEST_SUITE_P(
    VersionQuery, FaultOnTheWire,
    ::testing::Values(
        FaultCase{"none", FaultOf(Fault::None), kVersion302},
        FaultCase{"silence", FaultOf(Fault::Silence), ""},
        // By default the reply repeats the request's command instead of the reply code, with a
        // checksum that fits it.
        FaultCase{"wrong_command", FaultOf(Fault::WrongCommand), "00 05 00 34 03 02 39"},
        FaultCase{"wrong_command_value", FaultOf(Fault::WrongCommand, 0, 0, 0xB5),
                  "00 05 00 B5 03 02 BA"},
        FaultCase{"bad_checksum", FaultOf(Fault::BadChecksum), "00 05 00 B4 03 02 BA"},
        FaultCase{"bad_start", FaultOf(Fault::BadStart), "01 05 00 B4 03 02 B9"},
        FaultCase{"bad_start_value", FaultOf(Fault::BadStart, 0, 0, 0x7F), "7F 05 00 B4 03 02 B9"},
        FaultCase{"oversize", FaultOf(Fault::Oversize), "00 C9 00 B4 03 02 B9"},
        FaultCase{"oversize_value", FaultOf(Fault::Oversize, 0, 0, 200), "00 C8 00 B4 03 02 B9"},
        FaultCase{"other_net", FaultOf(Fault::OtherNet), "00 05 01 B4 03 02 BA"},
        FaultCase{"other_net_value", FaultOf(Fault::OtherNet, 0, 0, 7), "00 05 07 B4 03 02 C0"},
        FaultCase{"truncate", FaultOf(Fault::Truncate, 0, 2), "00 05"},
        FaultCase{"truncate_to_nothing", FaultOf(Fault::Truncate, 0, 0), ""},
        FaultCase{"truncate_past_the_end", FaultOf(Fault::Truncate, 0, 50), kVersion302},
        FaultCase{"junk", FaultOf(Fault::JunkBefore, 0, 3), "FF FF FF " + kVersion302},
        FaultCase{"junk_value", FaultOf(Fault::JunkBefore, 0, 2, 0x00), "00 00 " + kVersion302},
        FaultCase{"gap", FaultOf(Fault::Gap, 30, 4), kVersion302},
        FaultCase{"delay", FaultOf(Fault::Delay, 30), kVersion302},
        FaultCase{"trickle", FaultOf(Fault::Trickle, 20), kVersion302}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(FaultScope, OnlyTheRepliesToItsCommand) {
  sim::RegisterConfig config;
  sim::VirtualRegister::PutKkmNumber(config, 302, {'1', '2', '3', '4', '5', '6', '7', '8'});
  config.faults[0x15] = FaultOf(Fault::Silence);
  config.faults[0x04] = FaultOf(Fault::BadChecksum);
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x03, 0x00, 0x15, 0x15})), "");
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83})),
            "00 0B 00 84 31 32 33 34 35 36 37 38 29");
}

TEST(FaultScope, CountsDownItsTimes) {
  sim::RegisterConfig config;
  config.faults[0x34] = FaultOf(Fault::BadChecksum, 0, 0, -1, 2);
  config.faults[0x15] = FaultOf(Fault::Silence, 0, 0, -1, 0);  // used up from the start
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 03 02 BA");
  // A request that goes unanswered for another reason does not use the fault up.
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x03, 0x00, 0x34, 0x00})), "");
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 03 02 BA");
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x03, 0x00, 0x15, 0x15})),
            "00 0B 00 95 31 32 33 34 35 36 37 38 39");
}

TEST(FaultScope, EveryReplyWhenTimesIsMinusOne) {
  sim::RegisterConfig config;
  config.faults[0x34] = FaultOf(Fault::Silence);
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "") << i;
}

// One request to a register set up so: when it went out, and when each reply byte came.
struct TimedReply {
  Clock::time_point sent;
  std::vector<Arrival> arrivals;

  std::string Wire() const {
    Bytes bytes;
    for (const Arrival& a : arrivals) bytes.push_back(a.byte);
    return Hex(bytes);
  }
};

TimedReply Timed(const sim::RegisterConfig& config, const Bytes& request, std::size_t replySize) {
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  TimedReply reply;
  reply.sent = Clock::now();
  client.Send(request);
  // Read for longer than any bound below allows: a late reply fails its bound, not its count.
  reply.arrivals = client.ReadTimed(replySize, milliseconds(10000));
  return reply;
}

// The timing faults, with bounds wide enough for a busy machine.
TEST(FaultTiming, DelayHoldsTheWholeReply) {
  sim::RegisterConfig config;
  config.faults[0x34] = FaultOf(Fault::Delay, 300);
  const TimedReply reply = Timed(config, kQueryVersion, 7);
  EXPECT_EQ(reply.Wire(), kVersion302);
  ASSERT_EQ(reply.arrivals.size(), 7u);
  EXPECT_GE(reply.arrivals.front().at - reply.sent, milliseconds(280));
  EXPECT_LT(reply.arrivals.back().at - reply.sent, milliseconds(300) + kSlack);
}

TEST(FaultTiming, GapPausesBeforeTheGivenByte) {
  sim::RegisterConfig config;
  config.faults[0x34] = FaultOf(Fault::Gap, 300, 3);  // between the net number and the command
  const TimedReply reply = Timed(config, kQueryVersion, 7);
  EXPECT_EQ(reply.Wire(), kVersion302);
  ASSERT_EQ(reply.arrivals.size(), 7u);
  const auto& at = reply.arrivals;
  EXPECT_LT(at[2].at - reply.sent, milliseconds(250)) << "the first three bytes come at once";
  EXPECT_GE(at[3].at - at[2].at, milliseconds(280));
  EXPECT_LT(at[6].at - at[3].at, milliseconds(250)) << "the rest follows without a pause";
}

TEST(FaultTiming, PaceSpreadsTheReplyOverTheWireTime) {
  sim::RegisterConfig config;
  sim::VirtualRegister::PutKkmNumber(config, 302, {'1', '2', '3', '4', '5', '6', '7', '8'});
  config.pace = true;
  // 13 bytes at 9600 baud, 10 bits each: about 13.5 ms.
  const TimedReply reply = Timed(config, {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83}, 13);
  EXPECT_EQ(reply.Wire(), "00 0B 00 84 31 32 33 34 35 36 37 38 28");
  ASSERT_EQ(reply.arrivals.size(), 13u);
  EXPECT_GE(reply.arrivals.back().at - reply.sent, milliseconds(10));
}

}  // namespace
