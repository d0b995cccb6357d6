// A host's addresses looked up within a time limit. The system's resolver (getaddrinfo) cannot be
// interrupted and may wait on a name server far longer than the connection's limit, so it runs on
// a thread of its own: its result is taken if it comes in time, and freed by that thread if not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "SocketSystem.h"

namespace rfc2217 {

// The addresses found, freed with the list.
class AddressList {
 public:
  AddressList() = default;
  explicit AddressList(addrinfo* head) : head_(head) {}
  ~AddressList();
  AddressList(AddressList&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }
  AddressList& operator=(AddressList&& other) noexcept {
    std::swap(head_, other.head_);  // the one held before goes with `other`
    return *this;
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  const addrinfo* First() const { return head_; }

 private:
  addrinfo* head_ = nullptr;
};

struct Resolution {
  AddressList addresses;
  int error = 0;          // getaddrinfo's code, 0 when it found addresses
  bool timedOut = false;  // no answer within the limit
};

// The stream addresses of `host` (a name or a numeric address) for TCP `port`, in the resolver's
// order. Without a thread to spare the lookup runs here, without the limit.
Resolution ResolveWithin(const std::string& host, std::uint16_t port, int timeoutMs);

}  // namespace rfc2217
