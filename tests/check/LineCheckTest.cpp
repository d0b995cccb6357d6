// The check on a line handed to it already open: the same outcome and the same wire as on a
// device, shown under the name it was given, and nothing written once the outcome is presented.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RegisterPeer.h"
#include "check/LinkCheck.h"
#include "serial/InProcessLine.h"
#include "sim/InProcessRegister.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The first request: a read of one byte at address 0.
const Bytes kProbe{0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x01, 0x05};

// Counts the writes that reach the register: what a line still open would let through.
class CountingPeer : public RegisterPeer {
 public:
  using RegisterPeer::RegisterPeer;
  void Receive(const std::vector<std::uint8_t>& bytes, std::uint32_t baud) override {
    ++writes;
    RegisterPeer::Receive(bytes, baud);
  }
  int writes = 0;
};

TEST(LineCheck, OutcomeAndWireOnAnInProcessLine) {
  struct Case {
    const char* name;
    std::set<unsigned> speeds;
    LinkCheckOutcome::Kind kind;
    int baud;
    std::vector<unsigned> wireSpeeds;  // of each request frame, in order
  };
  const Case cases[] = {
      {"at 9600", {9600}, LinkCheckOutcome::Identified, 9600, {9600, 9600, 9600}},
      {"only at 57600", {57600}, LinkCheckOutcome::Identified, 57600, {9600, 57600, 57600, 57600}},
      {"silent", {1200}, LinkCheckOutcome::LinkFailed, 0, {9600, 57600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config;
    config.speeds = c.speeds;
    config.version = {3, 2};
    sim::VirtualRegister::PutKkmNumber(config, 302, {'1', '2', '3', '4', '5', '6', '7', '8'});
    sim::InProcessRegister reg(config);
    CountingPeer peer(reg);
    int presented = 0;
    int writesWhilePresented = -1;
    const LinkCheckOutcome outcome =
        RunLinkCheck("loop", std::make_unique<InProcessLine>(peer), [&](const LinkCheckOutcome&) {
          ++presented;
          writesWhilePresented = peer.writes;
        });

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.port, "loop");
    EXPECT_EQ(outcome.device, "loop");
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(writesWhilePresented, peer.writes) << "the check wrote after the outcome was shown";
    const auto requests = reg.Requests();
    ASSERT_EQ(requests.size(), c.wireSpeeds.size());
    EXPECT_EQ(requests[0].bytes, kProbe);
    for (std::size_t i = 0; i < requests.size(); ++i)
      EXPECT_EQ(requests[i].speed, c.wireSpeeds[i]) << "request " << i;
    if (c.kind == LinkCheckOutcome::Identified) {
      EXPECT_EQ(outcome.baud, c.baud);
      EXPECT_EQ(outcome.number, "12345678");
      EXPECT_EQ(outcome.tableVersion, 302);
      EXPECT_EQ(outcome.text, ResultText("12345678", 302));
    } else {
      EXPECT_EQ(outcome.attempts.size(), 2u);
    }
  }
}

}  // namespace
