// The COM-PORT-OPTION's requests as sent, the server's answers as read, and what a batch of
// answers comes to: confirmed, a failure with its reason, or notes on ignored modem lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexText.h"
#include "TelnetText.h"
#include "net/AnswerWait.h"
#include "net/ComPortOption.h"

namespace {

using namespace rfc2217;

// Each row checks one request twice, as payload bytes and as the words for it. The speed goes out
// as four bytes, high byte first: 57600 is 0xE100, hence 00 00 E1 00. The 0xFFFFFFFF row covers
// the top of the unsigned range and shows that the payload holds each FF once, before any telnet
// doubling.
TEST(ComPortOption, RequestsAsSent) {
  const struct {
    ComPortRequest request;
    const char* payload;
    const char* text;
  } cases[] = {
      {SetBaudRate(9600), "01 00 00 25 80", "SET-BAUDRATE 9600"},
      {SetBaudRate(57600), "01 00 00 E1 00", "SET-BAUDRATE 57600"},
      {SetBaudRate(0xFFFFFFFF), "01 FF FF FF FF", "SET-BAUDRATE 4294967295"},
      {SetDataSize(8), "02 08", "SET-DATASIZE 8"},
      {SetDataSize(0), "02 00", "SET-DATASIZE 0"},
      {SetParity(comport::kParityNone), "03 01", "SET-PARITY 1"},
      {SetStopSize(comport::kStopOne), "04 01", "SET-STOPSIZE 1"},
      {SetControl(comport::kNoFlowControl), "05 01", "SET-CONTROL no flow control"},
      {SetControl(comport::kDtrOff), "05 09", "SET-CONTROL DTR off"},
      {SetControl(comport::kRtsOff), "05 0C", "SET-CONTROL RTS off"},
      {PurgeData(comport::kPurgeBoth), "0C 03", "PURGE-DATA 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(c.request.Payload()), c.payload) << c.text;
    EXPECT_EQ(DescribeRequest(c.request), c.text);
  }
}

// An answer's code is the request's plus 100, so 101 reads as command 1, while 12 is below that
// range and yields no value, as does an empty payload. Values without a wording fall back to plain
// numbers or hex bytes, and an unprintable signature byte shows as a dot.
TEST(ComPortOption, AnswersAsRead) {
  const struct {
    std::vector<std::uint8_t> payload;
    bool isAnswer;
    std::uint8_t command;
    const char* text;
  } cases[] = {
      {{101, 0x00, 0x00, 0xE1, 0x00}, true, 1, "SET-BAUDRATE 57600"},
      {{101, 0x00, 0x00, 0xE1}, true, 1, "SET-BAUDRATE 0x00 0x00 0xE1"},  // a short value
      {{105, 9}, true, 5, "SET-CONTROL DTR off"},
      {{105, 8}, true, 5, "SET-CONTROL DTR on"},
      {{105, 200}, true, 5, "SET-CONTROL 200"},
      {{107, 0x30}, true, 7, "NOTIFY-MODEMSTATE 0x30"},
      {{100, 'a', 0x01, 'b'}, true, 0, "SIGNATURE \"a.b\""},
      {{112, 3}, true, 12, "PURGE-DATA 3"},
      {{12, 3}, false, 0, ""},  // a client's request, not an answer
      {{}, false, 0, ""},
  };
  for (const auto& c : cases) {
    const auto answer = ParseComPortAnswer(c.payload);
    ASSERT_EQ(answer.has_value(), c.isAnswer) << Hex(c.payload);
    if (!answer) continue;
    EXPECT_EQ(answer->command, c.command) << Hex(c.payload);
    EXPECT_EQ(DescribeAnswer(*answer), c.text) << Hex(c.payload);
  }
}

// The batch the line set-up sends.
AnswerWait LineBatch(std::uint32_t baud) {
  AnswerWait wait;
  // The sentence is what Failure gives while this request is unanswered as well as when its answer
  // differs, so an empty failure needs all three requirements confirmed.
  wait.Require(SetBaudRate(baud), Sentence("no {1}", {std::to_string(baud)}));
  wait.Require(SetDataSize(8), Sentence("no 8 bits"));
  wait.Require(SetControl(comport::kNoFlowControl), Sentence("no flow control"));
  // Unanswered or answered differently, a hoped-for request adds a note and no failure.
  wait.Hope(SetControl(comport::kDtrOff));
  wait.Hope(SetControl(comport::kRtsOff));
  // Size 0 asks for the current setting, and a server that handles requests in order answers it
  // last. Its answer therefore ends the wait for the modem lines, but not for a required answer
  // still missing.
  wait.Fence(SetDataSize(0));
  return wait;
}

struct BatchCase {
  const char* name;
  std::vector<std::vector<std::uint8_t>> answers;  // payloads, in the order they come
  // Says that waiting can stop, not that it went well: a confirmed 38400 (0x9600) completes the
  // batch with the failure "no 57600".
  bool complete;
  const char* failure;
  std::vector<std::string> notes;
};

TEST(AnswerWait, WhatABatchOfAnswersComesTo) {
  const std::vector<std::uint8_t> baud{101, 0, 0, 0xE1, 0};
  const std::vector<std::uint8_t> bits{102, 8};
  const std::vector<std::uint8_t> flow{105, 1};
  const std::vector<std::uint8_t> dtr{105, 9};
  const std::vector<std::uint8_t> rts{105, 12};
  // Same bytes as bits, since the size in force is 8; the first such answer goes to the
  // requirement, the second to the fence.
  const std::vector<std::uint8_t> fence{102, 8};
  const BatchCase cases[] = {
      {"all confirmed", {baud, bits, flow, dtr, rts, fence}, true, "", {}},
      {"all confirmed, the fence not needed", {baud, bits, flow, dtr, rts}, true, "", {}},
      {"modem lines ignored: the fence ends the wait",
       {baud, bits, flow, fence},
       true,
       "",
       {kNoDtr, kNoRts}},
      {"modem lines ignored, no fence yet: still waiting",
       {baud, bits, flow},
       false,
       "",
       {kNoDtr, kNoRts}},
      {"DTR answered on",
       {baud, bits, flow, {105, 8}, rts, fence},
       true,
       "",
       {"the device server answered SET-CONTROL DTR off with SET-CONTROL DTR on (its port may "
        "have no modem lines); the check goes on"}},
      {"another speed confirmed",
       {{101, 0, 0, 0x96, 0}, bits, flow, dtr, rts},
       true,
       "no 57600",
       {}},
      {"the speed not answered", {bits, flow, dtr, rts, fence}, false, "no 57600", {}},
      {"flow control answered with hardware flow",
       {baud, bits, {105, 3}, dtr, rts},
       true,
       "no flow control",
       {}},
      {"answers in another order", {rts, fence, flow, dtr, bits, baud}, true, "", {}},
      {"answers to nothing asked change nothing",
       {{107, 0}, {106, 0x60}, {112, 3}},
       false,
       "no 57600",
       {kNoDtr, kNoRts}},
  };
  for (const BatchCase& c : cases) {
    AnswerWait wait = LineBatch(57600);
    // Each payload in the table must parse as an answer, since the optional is dereferenced
    // unchecked.
    for (const auto& payload : c.answers) wait.Offer(*ParseComPortAnswer(payload));
    EXPECT_EQ(wait.Complete(), c.complete) << c.name;
    EXPECT_EQ(English(wait.Failure()), c.failure) << c.name;
    EXPECT_EQ(wait.Notes(), c.notes) << c.name;
  }
}

TEST(AnswerWait, AnAnswerCountsOnce) {
  AnswerWait wait;
  wait.Require(SetDataSize(8), Sentence("no 8 bits"));
  // Left unanswered, so that completion depends on the fence.
  wait.Hope(SetControl(comport::kDtrOff));
  wait.Fence(SetDataSize(0));
  EXPECT_TRUE(wait.Offer({comport::kSetDataSize, {8}}));
  EXPECT_FALSE(wait.Complete());  // the same answer again is the fence's, not a second 8
  EXPECT_TRUE(wait.Offer({comport::kSetDataSize, {8}}));
  EXPECT_TRUE(wait.Complete());
  // Both requests this answer could match are used up, so a third one is turned down.
  EXPECT_FALSE(wait.Offer({comport::kSetDataSize, {8}}));
}

}  // namespace
