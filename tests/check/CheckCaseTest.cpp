// The check's table of register cases (CheckCases.h) on the two lines of this machine: a line
// served in this process, with no device, thread or waiting, and the virtual register on a
// pseudo-terminal. Each line adds what only it shows: in the process, that nothing is written once
// the outcome is presented; on the terminal, that the port is held while it is presented and free
// again after.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CheckCases.h"
#include "Cp1251Reference.h"
#include "sim/RegisterPeer.h"
#include "RegisterSetups.h"
#include "serial/InProcessLine.h"
#include "serial/MiniCom.h"
#include "sim/InProcessRegister.h"

namespace {

enum class Line { InProcess, PseudoTerminal };

void PrintTo(Line line, std::ostream* os) {
  *os << (line == Line::InProcess ? "in process" : "pseudo-terminal");
}

std::vector<std::string> WireOf(const std::vector<sim::ReceivedFrame>& frames) {
  std::vector<std::string> lines;
  for (const auto& f : frames) lines.push_back(WireLine({f.bytes, f.speed, f.answered}));
  return lines;
}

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

class CheckCaseOn : public ::testing::TestWithParam<std::tuple<CheckCase, Line>> {};

TEST_P(CheckCaseOn, OutcomeAndWire) {
  const CheckCase& c = std::get<0>(GetParam());
  const sim::RegisterConfig config = RegisterOfOptions(c.Options());
  int presented = 0;
  LinkCheckOutcome seen;
  if (std::get<1>(GetParam()) == Line::InProcess) {
    sim::InProcessRegister reg(config);
    CountingPeer peer(reg);
    int writesWhilePresented = -1;
    const LinkCheckOutcome outcome =
        RunLinkCheck("loop", std::make_unique<InProcessLine>(peer), [&](const LinkCheckOutcome& o) {
          ++presented;
          seen = o;
          writesWhilePresented = peer.writes;
        });
    ExpectCase(c, outcome, WireOf(reg.Requests()), Cp1251Of);
    EXPECT_EQ(outcome.port, "loop");
    EXPECT_EQ(outcome.device, "loop");
    EXPECT_EQ(writesWhilePresented, peer.writes) << "the check wrote after the outcome was shown";
    EXPECT_EQ(seen.text, outcome.text);
  } else {
    sim::VirtualRegister reg(config);
    bool heldWhilePresented = false;
    const LinkCheckOutcome outcome = RunLinkCheck(reg.SlavePath(), [&](const LinkCheckOutcome& o) {
      ++presented;
      seen = o;
      CMiniCom other;
      try {
        other.OpenName(reg.SlavePath());
      } catch (const EMiniCom& e) {
        heldWhilePresented = e.Code == EMiniCom::kOpen;
      }
    });
    ExpectCase(c, outcome, WireOf(reg.Requests()), Cp1251Of);
    EXPECT_EQ(outcome.port, reg.SlavePath());
    EXPECT_TRUE(heldWhilePresented) << "the port was let go before the outcome was shown";
    EXPECT_EQ(seen.text, outcome.text);
    CMiniCom after;  // closed again once the check is over
    EXPECT_NO_THROW(after.OpenName(reg.SlavePath()));
  }
  EXPECT_EQ(presented, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCaseOn,
                         ::testing::Combine(::testing::ValuesIn(CheckCases()),
                                            ::testing::Values(Line::InProcess,
                                                              Line::PseudoTerminal)),
                         [](const auto& row) {
                           return std::get<0>(row.param).name +
                                  (std::get<1>(row.param) == Line::InProcess ? "_InProcess"
                                                                             : "_PseudoTerminal");
                         });

}  // namespace
