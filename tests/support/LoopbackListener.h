// A TCP socket listening on 127.0.0.1 at a port the system chose, which never accepts: the system
// completes connections in its queue (as long as the queue has room), and nobody answers on them.
#pragma once

#include <netinet/in.h>

#include <cstdint>

class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool Listening() const { return port_ != 0; }
  std::uint16_t Port() const { return port_; }
  const sockaddr_in& Address() const { return address_; }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
  std::uint16_t port_ = 0;
};
