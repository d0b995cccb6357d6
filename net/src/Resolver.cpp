/*
 * Runs getaddrinfo on a detached thread and waits for its answer with a limit. The caller and the
 * thread share one Lookup through a shared_ptr, so it lives until the later of the two lets go.
 * Its mutex settles who owns the address list: the caller if `finished` is set first, the thread
 * if `abandoned` is.
 */
#include "Resolver.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace rfc2217 {

namespace {

// One lookup, shared by the thread that runs it and the caller that may stop waiting for it.
struct Lookup {
  std::string host;
  std::string service;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;  // the caller has gone: the thread frees what it found
  addrinfo* head = nullptr;
  int error = 0;
};

// Asking for TCP streams alone keeps an address from being listed once per socket type; AF_UNSPEC
// admits both IPv4 and IPv6.
int Run(const Lookup& lookup, addrinfo** head) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  return getaddrinfo(lookup.host.c_str(), lookup.service.c_str(), &hints, head);
}

}  // namespace

AddressList::~AddressList() {
  if (head_ != nullptr) freeaddrinfo(head_);
}

Resolution ResolveWithin(const std::string& host, std::uint16_t port, int timeoutMs) {
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->service = std::to_string(port);
  Resolution result;
  try {
    std::thread([lookup] {
      const SocketLibrary library;  // Winsock held while this thread uses it
      addrinfo* head = nullptr;
      // Runs before the mutex is taken, so the caller can time out and set `abandoned` meanwhile.
      const int error = Run(*lookup, &head);
      const std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->abandoned) {
        if (head != nullptr) freeaddrinfo(head);
        return;
      }
      lookup->head = head;
      lookup->error = error;
      lookup->finished = true;
      lookup->done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    addrinfo* head = nullptr;
    result.error = Run(*lookup, &head);
    result.addresses = AddressList(head);
    return result;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // The predicate covers an answer that came before the wait began, and spurious wake-ups.
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    result.timedOut = true;
    return result;
  }
  result.error = lookup->error;
  result.addresses = AddressList(lookup->head);
  return result;
}

}  // namespace rfc2217
