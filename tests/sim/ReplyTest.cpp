// The register's answers as a client sees them on the terminal: byte for byte, at which line
// speeds, and what it records of each request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <memory>

#include "Deadline.h"
#include "SimClient.h"
#include "sim/VirtualRegister.h"

namespace {

// Runs a VirtualRegister and talks to it through a SimClient on its terminal, then compares the
// reply bytes with literals and the register's own record with what was sent. The record carries
// each request's bytes, line speed and whether it was answered, so silence can be told from a
// request that never arrived. Configure swaps the settings of a running register while the client
// stays connected. The last tests look at the terminal's initial settings and at destruction
// during a held reply.
const Bytes kNumber{'1', '2', '3', '4', '5', '6', '7', '8'};
const Bytes kQueryVersion{0x00, 0x03, 0x00, 0x34, 0x34};
const Bytes kVersion302{0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9};

// A register of version 3.02 with its KKM number where that generation keeps it (6749).
sim::RegisterConfig Register302() {
  sim::RegisterConfig config;
  sim::VirtualRegister::PutKkmNumber(config, 302, kNumber);
  return config;
}

struct ReplyCase {
  const char* name;
  Bytes request;
  Bytes reply;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// Each case gets a fresh register, so the record must hold exactly one request. Both sides are
// compared as hex text, which makes a failure show the differing bytes.
TEST_P(Replies, ByteForByte) {
  sim::VirtualRegister reg(Register302());
  SimClient client(reg.SlavePath());
  const ReplyCase& c = GetParam();
  EXPECT_EQ(Hex(client.Exchange(c.request)), Hex(c.reply));
  const auto requests = reg.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Hex(requests[0].bytes), Hex(c.request));
  EXPECT_EQ(requests[0].speed, 9600u);
  EXPECT_TRUE(requests[0].answered);
}

// In these frames the second byte counts everything after itself, and the last is the low byte of
// the sum from the net number on. A reply's command is the request's plus 0x80. For the version
// reply, 00 B4 03 02 B9 is 5 bytes and 0xB4 + 0x03 + 0x02 = 0xB9. For the memory read, 0x84 plus
// the digits 0x31 to 0x38 is 0x228, which leaves 0x28.
INSTANTIATE_TEST_SUITE_P(
    DefaultRegister, Replies,
    ::testing::Values(
        ReplyCase{"version", kQueryVersion, kVersion302},
        ReplyCase{"kkm_number_by_command",
                  {0x00, 0x03, 0x00, 0x15, 0x15},
                  {0x00, 0x0B, 0x00, 0x95, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}},
        ReplyCase{"memory_at_kkm_number",
                  {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83},
                  {0x00, 0x0B, 0x00, 0x84, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x28}},
        // The probe a client sends first: one byte at address 0.
        ReplyCase{"memory_probe",
                  {0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x01, 0x05},
                  {0x00, 0x04, 0x00, 0x84, 0x00, 0x84}},
        ReplyCase{"memory_beyond_image_reads_zero",
                  {0x00, 0x06, 0x00, 0x04, 0xFF, 0xF0, 0x04, 0xF7},
                  {0x00, 0x07, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x84}},
        ReplyCase{"memory_count_zero",
                  {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x00, 0x7B},
                  {0x00, 0x03, 0x00, 0x84, 0x84}},
        // The request's net number is not checked; the reply carries the register's own.
        ReplyCase{"other_request_net", {0x00, 0x03, 0x09, 0x34, 0x3D}, kVersion302}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(RegisterSettings, ShapeTheReplies) {
  sim::RegisterConfig config = Register302();
  // The net number enters the checksum as well: 0x05 + 0xB4 + 0x03 + 0x02 = 0xBE.
  config.netNumber = 5;
  config.memoryReplyLength = 3;
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 05 B4 03 02 BE");
  // Asked for 8, answers 3.
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83})),
            "00 06 05 84 31 32 33 1F");

  config = Register302();
  config.version.clear();
  config.memoryReplyLength = 10;  // more than asked: the bytes after the number read as 0
  reg.Configure(config);
  // With no version bytes the reply is still sent, as a bare frame of length 3.
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 03 00 B4 B4");
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x03, 0x7E})),
            "00 0D 00 84 31 32 33 34 35 36 37 38 00 00 28");

  config.memoryReplyLength = -5;  // nonsense asks for nothing rather than everything
  reg.Configure(config);
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x03, 0x7E})),
            "00 03 00 84 84");
}

// The second and later requests are sent on the same connection, so each one also shows that the
// register found the frame boundary again after the bad one before it.
TEST(RegisterSilence, UnknownOrMalformedRequestsGetNoReply) {
  sim::VirtualRegister reg(Register302());
  SimClient client(reg.SlavePath());
  const Bytes requests[] = {
      {0x00, 0x03, 0x00, 0x99, 0x99},                          // a command it does not know
      {0x00, 0x03, 0x00, 0xB4, 0xB4},                          // a reply code sent as a request
      {0x00, 0x05, 0x00, 0x04, 0x1A, 0x5D, 0x7B},              // memory read without the count
      {0x00, 0x07, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x00, 0x83},  // and with a byte too many
      {0x00, 0x03, 0x00, 0x34, 0x35},                          // wrong checksum
  };
  for (const Bytes& request : requests) {
    EXPECT_EQ(Hex(client.Exchange(request)), "") << "request " << Hex(request);
  }
  const auto seen = reg.Requests();
  // Rejected requests are recorded too, even the one with the wrong checksum. The sizes must agree
  // before the loop uses one index for both lists.
  ASSERT_EQ(seen.size(), std::size(requests));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(Hex(seen[i].bytes), Hex(requests[i]));
    EXPECT_FALSE(seen[i].answered) << Hex(requests[i]);
  }
  // Still serving after all that.
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), Hex(kVersion302));
}

TEST(RegisterSpeeds, SilentAtASpeedItIsNotSetTo) {
  sim::VirtualRegister reg(Register302());  // answers at 9600 only
  SimClient client(reg.SlavePath(), B57600);
  client.Send(kQueryVersion);
  // The wait is twice the default quiet time, so a reply that is merely late would still be
  // caught.
  EXPECT_EQ(Hex(client.ReadUntilQuiet(milliseconds(300))), "");
  auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The recorded speed is the one the client set on the terminal, not the one the register is set
  // to.
  EXPECT_EQ(seen[0].speed, 57600u);
  EXPECT_FALSE(seen[0].answered);

  // The same client, switched to 9600 on the open port, is answered.
  client.SetSpeed(B9600);
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), Hex(kVersion302));
  seen = reg.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].speed, 9600u);
  EXPECT_TRUE(seen[1].answered);
}

TEST(RegisterSpeeds, AnswersAtEverySpeedItIsSetTo) {
  sim::RegisterConfig config = Register302();
  config.speeds = {9600, 57600};
  sim::VirtualRegister reg(config);
  // A new client opens the terminal for each speed. 19200 comes last and is not in the configured
  // list, so it must be recorded but left unanswered.
  for (speed_t speed : {B57600, B9600, B19200}) {
    SimClient client(reg.SlavePath(), speed);
    const Bytes reply = client.Exchange(kQueryVersion);
    EXPECT_EQ(Hex(reply), speed == B19200 ? "" : Hex(kVersion302)) << "speed code " << speed;
  }
  const auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].speed, 57600u);
  EXPECT_TRUE(seen[0].answered);
  EXPECT_EQ(seen[1].speed, 9600u);
  EXPECT_TRUE(seen[1].answered);
  EXPECT_EQ(seen[2].speed, 19200u);
  EXPECT_FALSE(seen[2].answered);
}

TEST(RegisterConfigure, TakesEffectFromTheNextRequest) {
  sim::RegisterConfig config = Register302();
  // Faults are keyed by request command: only the version query, 0x34, is held silent here.
  config.faults[0x34] = {sim::Fault::Silence};
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "");

  // Starts from a default configuration, so that the fault and the number at 6749 are both gone.
  // Table version 301 keeps its number one byte lower, at 6748 = 0x1A5C, which is why the read
  // below ends in 5C 08 82.
  config = sim::RegisterConfig{};
  config.version = {2, 11};
  sim::VirtualRegister::PutKkmNumber(config, 301, {'8', '7', '6', '5', '4', '3', '2', '1'});
  reg.Configure(config);  // the fault goes with the old settings
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 02 0B C1");
  EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5C, 0x08, 0x82})),
            "00 0B 00 84 38 37 36 35 34 33 32 31 28");

  config.speeds = {57600};
  // The client is still at 9600 when the register moves to 57600. The next query must go
  // unanswered until the client follows, which shows that the new speed list applies without
  // reopening the terminal.
  reg.Configure(config);
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "");
  client.SetSpeed(B57600);
  EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 02 0B C1");
}

TEST(RegisterRequests, KeepsEveryRequestInOrderUntilCleared) {
  sim::VirtualRegister reg(Register302());
  SimClient client(reg.SlavePath());
  client.Exchange(kQueryVersion);
  client.Exchange({0x00, 0x03, 0x00, 0x15, 0x15});
  // Requests returns a list taken at that moment, so it is fetched again after the clear to see
  // later requests.
  auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Hex(seen[0].bytes), Hex(kQueryVersion));
  EXPECT_EQ(Hex(seen[1].bytes), "00 03 00 15 15");

  reg.ClearRequests();
  EXPECT_TRUE(reg.Requests().empty());
  client.Exchange({0x00, 0x03, 0x00, 0x15, 0x15});
  seen = reg.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(Hex(seen[0].bytes), "00 03 00 15 15");
}

// Each client closes the terminal at the end of its turn; the register must outlast that and serve
// the next one.
TEST(RegisterLine, ServesOneClientAfterAnother) {
  sim::VirtualRegister reg(Register302());
  for (int i = 0; i < 3; ++i) {
    SimClient client(reg.SlavePath());
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), Hex(kVersion302)) << "client " << i;
  }
}

TEST(RegisterLine, StartsRawAt9600) {
  sim::VirtualRegister reg;
  // Opened directly because SimClient sets raw mode and a speed itself, which would hide what the
  // register had set up. O_NOCTTY keeps the terminal from becoming the test's controlling one.
  const int fd = ::open(reg.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST(RegisterLifetime, StopsPromptlyInTheMiddleOfALongReply) {
  sim::RegisterConfig config = Register302();
  // The delay is 10000 ms, far beyond the slack allowed, so a destructor that waited for the reply
  // could not pass.
  config.faults[0x34] = {sim::Fault::Delay, 10000};
  auto reg = std::make_unique<sim::VirtualRegister>(config);
  SimClient client(reg->SlavePath());
  client.Send(kQueryVersion);
  // Stopped once the request is in, the reply then held by its delay.
  ASSERT_TRUE(WaitUntil([&] { return reg->RequestCount() > 0; }, kSlack)) << "no request seen";
  const auto start = Clock::now();
  // Destroys the register while the client still holds the terminal open, so stopping must not
  // depend on the client hanging up.
  reg.reset();
  EXPECT_LT(Clock::now() - start, kSlack) << "the register waited out its 10 s delay";
}

}  // namespace
