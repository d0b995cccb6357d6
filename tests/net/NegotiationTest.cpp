// Option negotiation by RFC 1143: what the client asks, how it answers each request of a server,
// and that two sides never answer each other for ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexText.h"
#include "TelnetText.h"
#include "net/OptionNegotiator.h"
#include "net/TelnetCodes.h"

namespace {

using namespace rfc2217;
using State = OptionNegotiator::State;

// The client's answers to the server's requests in `wire`, after its own start.
std::vector<std::string> Answers(OptionNegotiator& negotiator, const std::string& wire) {
  std::vector<std::string> answers;
  const std::vector<std::uint8_t> bytes = Wire(wire);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const std::vector<std::uint8_t> reply = negotiator.Receive(bytes[i + 1], bytes[i + 2]);
    answers.push_back(reply.empty() ? "-" : Hex(reply));
  }
  return answers;
}

TEST(Negotiation, TheClientAsksForBinaryBothWaysAndTheComPortOption) {
  OptionNegotiator negotiator;
  EXPECT_EQ(Hex(negotiator.Start()), "FF FB 00 FF FD 00 FF FB 2C");
  EXPECT_FALSE(negotiator.Settled());
  // Asked once only.
  EXPECT_EQ(Hex(negotiator.Start()), "");
}

struct AnswerCase {
  const char* name;
  const char* received;              // the server's requests, one after another
  std::vector<std::string> answers;  // the client's answer to each ("-": none)
};

TEST(Negotiation, AnswersToTheServer) {
  const AnswerCase cases[] = {
      {"ser2net's opening: its own requests answer the client's, the rest refused",
       "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C",
       {"FF FE 03", "FF FC 03", "FF FE 01", "-", "-", "-", "-"}},
      {"an option already in the state asked is not answered",
       "FF FD 00 FF FD 00 FF FB 00 FF FB 00 FF FD 2C FF FD 2C",
       {"-", "-", "-", "-", "-", "-"}},
      {"a refusal of what is off already is not answered",
       "FF FC 01 FF FE 03 FF FC 05",
       {"-", "-", "-"}},
      {"every other option refused, each time it is offered",
       "FF FB 18 FF FD 18 FF FB 18 FF FD 1F",
       {"FF FE 18", "FF FC 18", "FF FE 18", "FF FC 1F"}},
      {"the server may not take the COM-PORT-OPTION itself", "FF FB 2C", {"FF FE 2C"}},
      {"BINARY switched off by the server after it was on: agreed",
       "FF FB 00 FF FC 00 FF FC 00",
       {"-", "FF FE 00", "-"}},
      {"BINARY asked again after it went off: accepted again",
       "FF FB 00 FF FC 00 FF FB 00",
       {"-", "FF FE 00", "FF FD 00"}},
  };
  for (const AnswerCase& c : cases) {
    OptionNegotiator negotiator;
    negotiator.Start();
    EXPECT_EQ(Answers(negotiator, c.received), c.answers) << c.name;
  }
}

TEST(Negotiation, SettledStates) {
  OptionNegotiator accepted;
  accepted.Start();
  Answers(accepted, "FF FD 00 FF FB 00 FF FD 2C");
  EXPECT_TRUE(accepted.Settled());
  EXPECT_EQ(accepted.Us(option::kBinary), State::Yes);
  EXPECT_EQ(accepted.Him(option::kBinary), State::Yes);
  EXPECT_EQ(accepted.Us(option::kComPort), State::Yes);

  // A server without RFC 2217: it refuses the option, and the client knows it.
  OptionNegotiator refused;
  refused.Start();
  EXPECT_EQ(Answers(refused, "FF FD 00 FF FB 00 FF FE 2C"),
            (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_TRUE(refused.Settled());
  EXPECT_EQ(refused.Us(option::kComPort), State::No);

  // Half answered: not settled.
  OptionNegotiator half;
  half.Start();
  Answers(half, "FF FD 00 FF FD 2C");
  EXPECT_FALSE(half.Settled());
}

TEST(Negotiation, TwoSidesOfTheseRulesFallQuiet) {
  // Two clients' negotiators face to face, each taking the other's every answer: both refuse the
  // COM-PORT-OPTION on the other's side, agree BINARY, and the exchange ends.
  OptionNegotiator a;
  OptionNegotiator b;
  std::vector<std::uint8_t> toB = a.Start();
  std::vector<std::uint8_t> toA = b.Start();
  int rounds = 0;
  while ((!toA.empty() || !toB.empty()) && rounds < 20) {
    std::vector<std::uint8_t> nextB;
    std::vector<std::uint8_t> nextA;
    for (std::size_t i = 0; i + 2 < toB.size(); i += 3) {
      const std::vector<std::uint8_t> r = b.Receive(toB[i + 1], toB[i + 2]);
      nextA.insert(nextA.end(), r.begin(), r.end());
    }
    for (std::size_t i = 0; i + 2 < toA.size(); i += 3) {
      const std::vector<std::uint8_t> r = a.Receive(toA[i + 1], toA[i + 2]);
      nextB.insert(nextB.end(), r.begin(), r.end());
    }
    toA = nextA;
    toB = nextB;
    ++rounds;
  }
  EXPECT_LT(rounds, 4);
  EXPECT_TRUE(a.Settled());
  EXPECT_TRUE(b.Settled());
  EXPECT_EQ(a.Us(option::kBinary), State::Yes);
  EXPECT_EQ(a.Him(option::kBinary), State::Yes);
  EXPECT_EQ(a.Us(option::kComPort), State::No);
}

}  // namespace
