// The whole connection check on a COM port: the outcome, its exact bytes, and the requests the
// register saw, for each register scenario. The KKM numbers are the registers' own (--kkm).
#include <gtest/gtest.h>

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

std::string IdentifiedText(const std::string& number, const std::string& version) {
  return wintest::Cp1251(u8"Номер ККМ ") + number + "\n" + wintest::Cp1251(u8"Версия ККМ ") +
         version;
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

// Runs the check on the register's port and expects it identified, presented once, with the
// register having seen exactly `requests`.
void ExpectIdentified(const std::string& number, const std::string& version,
                      const std::vector<std::string>& requests) {
  Presented presented;
  LinkCheckOutcome outcome;
  const auto seen = CheckAndLog(wintest::TestCom(), requests.size(), presented, outcome);

  EXPECT_EQ(outcome.kind, LinkCheckOutcome::Identified);
  EXPECT_EQ(Hex(outcome.text), Hex(IdentifiedText(number, version)));
  EXPECT_EQ(outcome.caption, wintest::Cp1251(u8"Информация"));
  ExpectPresentedOnce(presented, outcome);
  EXPECT_EQ(seen, requests);
}

const std::string kProbe = "00 06 00 04 00 00 01 05";
const std::string kVersionQuery = "00 03 00 34 34";

TEST(Register302_LinkCheck, IdentifiedAt9600InOneAttempt) {
  ExpectIdentified(wintest::ThisScenario().Option("--kkm"), "3.02",
                   {kProbe + " speed=9600 answered=yes", kVersionQuery + " speed=9600 answered=yes",
                    "00 06 00 04 1A 5D 08 83 speed=9600 answered=yes"});
}

// A port number outside 0..255 names no port: 256 + n does not reach COMn, where the register is
// (the dialog would report COMn's register as port 256 + n otherwise).
TEST(Register302_LinkCheck, PortNumberAbove255OpensNothing) {
  Presented presented;
  LinkCheckOutcome outcome;
  const auto requests = CheckAndLog(256 + wintest::TestCom(), 0, presented, outcome);
  EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
  EXPECT_EQ(outcome.text, wintest::Cp1251(u8"Ошибка при открытии последовательного порта !"));
  ExpectPresentedOnce(presented, outcome);
  EXPECT_TRUE(requests.empty()) << requests.size() << " requests reached the register";
}

TEST(NoPeer_LinkCheck, PortsThatCannotBeOpenedEndWithoutTryingASpeed) {
  for (int port : {0, int{wintest::FreeCom()}, -1, 256, 260}) {
    SCOPED_TRACE(port);
    Presented presented;
    const LinkCheckOutcome outcome = Check(port, presented);
    EXPECT_EQ(outcome.kind, LinkCheckOutcome::OpenFailed);
    EXPECT_EQ(Hex(outcome.text),
              Hex(wintest::Cp1251(u8"Ошибка при открытии последовательного порта !")));
    EXPECT_FALSE(outcome.caption.has_value());
    ExpectPresentedOnce(presented, outcome);
  }
}

TEST(SilentLine_LinkCheck, LinkFailedAfterOneProbeAtEachSpeed) {
  Presented presented;
  LinkCheckOutcome outcome;
  const auto start = GetTickCount();
  const auto requests = CheckAndLog(wintest::TestCom(), 2, presented, outcome);
  const DWORD elapsed = GetTickCount() - start;

  EXPECT_EQ(outcome.kind, LinkCheckOutcome::LinkFailed);
  EXPECT_EQ(Hex(outcome.text), Hex(wintest::Cp1251(u8"Ошибка связи с ККМ !")));
  EXPECT_FALSE(outcome.caption.has_value());
  ExpectPresentedOnce(presented, outcome);
  EXPECT_EQ(requests, (std::vector<std::string>{kProbe + " speed=9600 answered=no",
                                                kProbe + " speed=57600 answered=no"}));
  // Each probe waits out its 2-byte read (100 + 2 x 50 ms) and no more.
  EXPECT_GE(elapsed, 350u);
  EXPECT_LE(elapsed, 2000u);
}

TEST(Only57600_LinkCheck, IdentifiedAtTheSecondSpeed) {
  ExpectIdentified(wintest::ThisScenario().Option("--kkm"), "3.02",
                   {kProbe + " speed=9600 answered=no", kProbe + " speed=57600 answered=yes",
                    kVersionQuery + " speed=57600 answered=yes",
                    "00 06 00 04 1A 5D 08 83 speed=57600 answered=yes"});
}

// The version reply is spoilt: the register counts as generation 300 and its number is read at
// that generation's address.
TEST(BadChecksum_LinkCheck, FailedVersionQueryMeansTable300) {
  ExpectIdentified(wintest::ThisScenario().Option("--kkm"), "3",
                   {kProbe + " speed=9600 answered=yes", kVersionQuery + " speed=9600 answered=yes",
                    "00 06 00 04 16 14 08 36 speed=9600 answered=yes"});
}

}  // namespace
