// The answers one batch of COM-PORT-OPTION requests awaits, and what they come to. A request is
// required (its answer must carry the value asked, or the batch fails with the request's reason),
// optional (a missing or other answer is only noted: a server whose port has no modem lines may
// ignore DTR and RTS), or a fence (a query sent last: once its answer is in, a server that answers
// in order has answered everything before it, so an optional request still unanswered is taken as
// ignored without waiting out the time-out).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "net/ComPortOption.h"
#include "text/Sentence.h"

namespace rfc2217 {

class AnswerWait {
 public:
  void Require(const ComPortRequest& request, Sentence failure);
  void Hope(const ComPortRequest& request);
  void Fence(const ComPortRequest& request);

  // The requests, in the order they are to be sent.
  std::vector<ComPortRequest> Requests() const;

  // Takes the server's answer; false when it answers none of the requests still open.
  bool Offer(const ComPortAnswer& answer);
  // Nothing more to wait for.
  bool Complete() const;

  // The first required request not confirmed as asked (in the order sent), or none when all
  // were; asked at completion or when the time-out has passed.
  Sentence Failure() const;
  // The optional requests not answered as asked, one sentence each.
  std::vector<std::string> Notes() const;

 private:
  enum class Role { Required, Optional, Fence };
  struct Expected {
    ComPortRequest request;
    Role role;
    Sentence failure;
    bool answered = false;
    std::vector<std::uint8_t> value;  // as answered
  };
  std::vector<Expected> expected_;
};

}  // namespace rfc2217
