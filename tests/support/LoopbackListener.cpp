/*
 * Binds and listens in the constructor; port_ is set last, so a failure at any step leaves it 0
 * and Listening() false.
 */
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  address_.sin_family = AF_INET;
  address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address_;
  // sin_port is still 0 here, which lets the system pick a port; getsockname then writes the pick
  // into address_.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
      listen(fd_, backlog) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length) != 0)
    return;
  port_ = ntohs(address_.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}
