// The whole connection check on a COM port. The check's table of register cases (CheckCases.h)
// runs here for each row whose register has a port of its own (CTest's windows.NAME runs the row
// NAME_*); beside it what only the port shows: the time a silent line takes, and the port numbers
// that open nothing.
#include <gtest/gtest.h>

#include "CheckCases.h"
#include "Headlines.h"
#include "TestPort.h"
#include "check/LinkCheck.h"

namespace {

struct Presented {
  int calls = 0;
  LinkCheckOutcome last;
};

LinkCheckOutcome Check(int port, Presented& presented) {
  return RunLinkCheck(port, [&presented](const LinkCheckOutcome& o) {
    ++presented.calls;
    presented.last = o;
  });
}

void ExpectPresentedOnce(const Presented& presented, const LinkCheckOutcome& outcome) {
  EXPECT_EQ(presented.calls, 1);
  EXPECT_EQ(presented.last.kind, outcome.kind);
  EXPECT_EQ(presented.last.text, outcome.text);
  EXPECT_EQ(presented.last.caption, outcome.caption);
}

// Runs the check and gives the requests the register logged meanwhile.
std::vector<std::string> CheckAndLog(int port, std::size_t expectedRequests, Presented& presented,
                                     LinkCheckOutcome& outcome) {
  wintest::RequestLog log;
  EXPECT_TRUE(log.Available()) << "VELBO_SIM_LOG is not set";
  const std::size_t before = log.Settled();
  outcome = Check(port, presented);
  return log.Since(before, expectedRequests);
}

// The table's rows whose register the Windows tests put on a port.
std::vector<CheckCase> RowsWithAPort() {
  std::vector<CheckCase> rows;
  for (const CheckCase& c : CheckCases())
    if (!c.scenario.empty() && ScenarioNamed(c.scenario).port > 0) rows.push_back(c);
  return rows;
}

class CheckCaseOn : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCaseOn, OutcomeAndWire) {
  const CheckCase& c = GetParam();
  Presented presented;
  LinkCheckOutcome outcome;
  const auto wire = CheckAndLog(wintest::TestCom(), c.wire.size(), presented, outcome);
  ExpectCase(c, outcome, wire, wintest::Cp1251);
  ExpectPresentedOnce(presented, outcome);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCaseOn, ::testing::ValuesIn(RowsWithAPort()),
                         [](const auto& row) { return row.param.name + "_ComPort"; });

// A port number outside 0..255 names no port: 256 + n does not reach COMn, where the register is
// (the dialog would report COMn's register as port 256 + n otherwise).
TEST(Register302_LinkCheck, PortNumberAbove255OpensNothing) {
  Presented presented;
  LinkCheckOutcome outcome;
  const auto requests = CheckAndLog(256 + wintest::TestCom(), 0, presented, outcome);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
  EXPECT_EQ(outcome.text, wintest::Cp1251(kOpenFailedHeadline));
  ExpectPresentedOnce(presented, outcome);
  EXPECT_TRUE(requests.empty()) << requests.size() << " requests reached the register";
}

TEST(NoPeer_LinkCheck, PortsThatCannotBeOpenedEndWithoutTryingASpeed) {
  for (int port : {0, int{wintest::FreeCom()}, -1, 256, 260}) {
    SCOPED_TRACE(port);
    Presented presented;
    const LinkCheckOutcome outcome = Check(port, presented);
    EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
    EXPECT_EQ(Hex(outcome.text), Hex(wintest::Cp1251(kOpenFailedHeadline)));
    EXPECT_FALSE(outcome.caption.has_value());
    ExpectPresentedOnce(presented, outcome);
  }
}

// Each probe waits out its 2-byte read (100 + 2 x 50 ms) and no more.
TEST(SilentLine_LinkCheck, EachSpeedTakesOneReadOfTheFrameStart) {
  Presented presented;
  const auto start = GetTickCount();
  const LinkCheckOutcome outcome = Check(wintest::TestCom(), presented);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  EXPECT_GE(elapsed, 350u);
  EXPECT_LE(elapsed, 2000u);
}

}  // namespace
