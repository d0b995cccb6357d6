#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SocketSystem.h"
#include "platform/Deadline.h"
#include "text/Charset.h"

namespace rfc2217 {

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

SocketHandle InvalidSocket() { return -1; }

SocketHandle OpenStreamSocket(int family) {
  const int s = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Without it the connection only waits longer: a failure is no reason to give it up.
  if (s >= 0) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

void CloseSocket(SocketHandle socket) { close(socket); }

int LastSocketError() { return errno; }

std::string SocketErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r: thread-safe, gives the text (in the buffer or a static one).
  return text::SystemToUtf8(strerror_r(code, buffer, sizeof buffer));
}

std::string ResolverErrorText(int code) {
  if (code == EAI_SYSTEM) return SocketErrorText(errno);
  return text::SystemToUtf8(gai_strerror(code));
}

bool ConnectInProgress(int code) { return code == EINPROGRESS; }
bool WouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINTR; }
int TimedOutError() { return ETIMEDOUT; }

Readiness WaitSocket(SocketHandle socket, bool forWrite, int timeoutMs) {
  const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  for (;;) {
    pollfd entry{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int n = poll(&entry, 1, deadline.LeftMs());
    if (n > 0) return Readiness::Ready;
    if (n == 0) return Readiness::TimedOut;
    if (errno != EINTR) return Readiness::Failed;
  }
}

int PendingConnectError(SocketHandle socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

long SendSome(SocketHandle socket, const std::uint8_t* bytes, std::size_t size) {
  return send(socket, bytes, size, MSG_NOSIGNAL);
}

long ReceiveSome(SocketHandle socket, std::uint8_t* bytes, std::size_t size) {
  const long received = recv(socket, bytes, size, 0);
  // What came is acknowledged at once, not up to 40 ms later: a server that writes small pieces
  // under Nagle's rule (ser2net does) holds each next piece, an answer awaited here, until the
  // last is acknowledged. The system drops back to delayed acknowledgements on its own, so this is
  // asked again after every receive.
  if (received > 0) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  }
  return received;
}

}  // namespace rfc2217
