/*
 * Holds a batch of requests sent together and matches the server's answers to them as they come.
 * Offer takes each answer to the first open entry it fits, Complete tells the waiting loop when to
 * stop, and Failure and Notes then compare the values confirmed with those asked. An answer with
 * another value still ends the wait for its entry; it is judged only afterwards.
 */
#include "net/AnswerWait.h"

#include <utility>

namespace rfc2217 {

namespace {

// SET-CONTROL's values come in groups, each answered by a value of its own group: outbound flow
// control (0-3), BREAK (4-6), DTR (7-9), RTS (10-12), inbound flow control (13-19).
int ControlGroup(std::uint8_t value) {
  if (value <= 3) return 0;
  if (value <= 6) return 1;
  if (value <= 9) return 2;
  if (value <= 12) return 3;
  // Whatever is above 12 lands here, values past 19 included.
  return 4;
}

bool Answers(const ComPortRequest& request, const ComPortAnswer& answer) {
  if (answer.command != request.command) return false;
  if (request.command != comport::kSetControl) return true;
  // The sizes are checked before the first bytes are read. DTR on (8) answers a request for DTR
  // off (9), as both are in group 2.
  return answer.value.size() == 1 && request.value.size() == 1 &&
         ControlGroup(answer.value[0]) == ControlGroup(request.value[0]);
}

}  // namespace

void AnswerWait::Require(const ComPortRequest& request, Sentence failure) {
  expected_.push_back({request, Role::Required, std::move(failure), false, {}});
}

void AnswerWait::Hope(const ComPortRequest& request) {
  expected_.push_back({request, Role::Optional, {}, false, {}});
}

void AnswerWait::Fence(const ComPortRequest& request) {
  expected_.push_back({request, Role::Fence, {}, false, {}});
}

std::vector<ComPortRequest> AnswerWait::Requests() const {
  std::vector<ComPortRequest> requests;
  for (const Expected& e : expected_) requests.push_back(e.request);
  return requests;
}

bool AnswerWait::Offer(const ComPortAnswer& answer) {
  for (Expected& e : expected_) {
    // Skipping answered entries lets one command stand twice in a batch: with SET-DATASIZE 8 and
    // later SET-DATASIZE 0, the first answer goes to the 8, the second to the 0.
    if (e.answered || !Answers(e.request, answer)) continue;
    e.answered = true;
    e.value = answer.value;
    return true;
  }
  return false;
}

bool AnswerWait::Complete() const {
  bool fenced = false;
  bool allOptional = true;
  for (const Expected& e : expected_) {
    if (e.role == Role::Required && !e.answered) return false;
    if (e.role == Role::Fence && e.answered) fenced = true;
    if (e.role == Role::Optional && !e.answered) allOptional = false;
  }
  // An answered fence ends the wait for optional entries still open. With no optional entries, the
  // required ones alone decide.
  return fenced || allOptional;
}

Sentence AnswerWait::Failure() const {
  // The first failing entry in the order added gives the reason.
  for (const Expected& e : expected_)
    if (e.role == Role::Required && (!e.answered || e.value != e.request.value)) return e.failure;
  return {};
}

std::vector<std::string> AnswerWait::Notes() const {
  std::vector<std::string> notes;
  for (const Expected& e : expected_) {
    if (e.role != Role::Optional || (e.answered && e.value == e.request.value)) continue;
    const std::string asked = DescribeRequest(e.request);
    if (e.answered) {
      notes.push_back("the device server answered " + asked + " with " +
                      DescribeAnswer({e.request.command, e.value}) +
                      " (its port may have no modem lines); the check goes on");
    } else {
      notes.push_back("the device server did not answer " + asked +
                      " (its port may have no modem lines); the check goes on");
    }
  }
  return notes;
}

}  // namespace rfc2217
