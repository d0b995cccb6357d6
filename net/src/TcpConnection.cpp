/*
 * Opens a TCP connection to a device server and moves bytes over it, with one Deadline in each
 * call bounding all of that call's waits. The constructor resolves the host and tries its
 * addresses in turn; it throws if none connects, so an object once made starts out connected. Read
 * and Write try the socket first and wait only when it would block. Failures are thrown as
 * NetError, carrying `address_` to say which end was meant.
 */
#include "net/TcpConnection.h"

#include "Resolver.h"
#include "SocketSystem.h"
#include "platform/Deadline.h"
#include "net/NetError.h"
#include "text/TimeSpan.h"

namespace rfc2217 {

namespace {

const char kLost[] = N_("the connection to the device server was lost");

// The numeric form of a resolved address, as HOST:PORT.
std::string NumericAddress(const addrinfo& address, std::uint16_t port) {
  char host[NI_MAXHOST] = "";
  // NI_NUMERICHOST formats the address without a reverse look-up, which could block past the
  // deadline.
  if (getnameinfo(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), host, sizeof host,
                  nullptr, 0, NI_NUMERICHOST) != 0)
    return "?:" + std::to_string(port);
  return HostPort(host, port);
}

}  // namespace

// A colon marks an IPv6 address, bracketed to keep its colons apart from the port's: ::1 and 4000
// give [::1]:4000.
std::string HostPort(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The socket with the system's socket library held under it.
struct TcpConnection::Socket {
  // Released only after the destructor's body has closed the handle, which still needs it.
  SocketLibrary library;
  SocketHandle handle = InvalidSocket();
  ~Socket() {
    if (handle != InvalidSocket()) CloseSocket(handle);
  }
};

TcpConnection::TcpConnection(const std::string& host, std::uint16_t port,
                             std::chrono::milliseconds timeout)
    : socket_(std::make_unique<Socket>()), address_(HostPort(host, port)) {
  // The name's look-up counts against the same limit as the connection.
  const Deadline deadline(timeout);
  // `socket_` already holds the socket library, which the look-up needs when it runs on this
  // thread.
  const Resolution resolution = ResolveWithin(host, port, deadline.LeftMs());
  if (resolution.timedOut)
    throw NetError(NetError::Kind::Resolve,
                   Sentence(N_("the device server's name {1} was not resolved within {2}"), {host},
                            {TimeSpan(timeout)}),
                   TimedOutError(), {}, address_);
  if (resolution.error != 0)
    throw NetError(NetError::Kind::Resolve,
                   Sentence(N_("the device server's name {1} could not be resolved"), {host}),
                   resolution.error, ResolverErrorText(resolution.error), address_);

  // Each address in the resolver's order until one connects; the last failure is the one told.
  int error = 0;
  for (const addrinfo* a = resolution.addresses.First(); a != nullptr; a = a->ai_next) {
    // Until here `address_` held the host as given; from now on errors name the numeric address
    // tried.
    address_ = NumericAddress(*a, port);
    const SocketHandle handle = OpenStreamSocket(a->ai_family);
    if (handle == InvalidSocket()) {
      error = LastSocketError();
      continue;
    }
    // Handed over at once, so that Socket closes it if anything below throws.
    socket_->handle = handle;
    error = 0;
    if (connect(handle, a->ai_addr, static_cast<socklen_t>(a->ai_addrlen)) != 0) {
      error = LastSocketError();
      if (ConnectInProgress(error)) {
        // Writable means only that the attempt is over; PendingConnectError then tells whether it
        // succeeded.
        switch (WaitSocket(handle, true, deadline.LeftMs())) {
          case Readiness::Ready:
            error = PendingConnectError(handle);
            break;
          case Readiness::TimedOut:
            error = TimedOutError();
            break;
          case Readiness::Failed:
            error = LastSocketError();
            break;
        }
      }
    }
    if (error == 0) return;
    CloseSocket(handle);
    // Without this reset ~Socket would close the same handle a second time.
    socket_->handle = InvalidSocket();
    // The limit is shared: an address that uses it all up leaves the later ones untried.
    if (deadline.Passed()) break;
  }
  throw NetError(NetError::Kind::Connect,
                 Sentence(N_("no connection to the device server at {1}"), {address_}), error,
                 SocketErrorText(error), address_);
}

TcpConnection::~TcpConnection() = default;

// Returns the first bytes to arrive, at most `max`, without waiting for more. Empty means that
// nothing came in time; the server's end is thrown instead.
std::vector<std::uint8_t> TcpConnection::Read(std::size_t max, int timeoutMs) {
  if (max == 0) return {};  // a receive of nothing would look like the server's end
  const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  std::vector<std::uint8_t> bytes(max);
  for (;;) {
    const long n = ReceiveSome(socket_->handle, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.resize(static_cast<std::size_t>(n));
      return bytes;
    }
    if (n == 0) throw NetError(NetError::Kind::Lost, Sentence(kLost), 0, {}, address_);
    const int error = LastSocketError();
    if (!WouldBlock(error))
      throw NetError(NetError::Kind::Lost, Sentence(kLost), error, SocketErrorText(error),
                     address_);
    // Comes after the receive, so even a time-out of 0 takes bytes already waiting.
    if (deadline.Passed()) return {};
    const Readiness ready = WaitSocket(socket_->handle, false, deadline.LeftMs());
    if (ready == Readiness::TimedOut) return {};
    if (ready == Readiness::Failed) {
      const int waitError = LastSocketError();
      throw NetError(NetError::Kind::Lost, Sentence(kLost), waitError, SocketErrorText(waitError),
                     address_);
    }
  }
}

// Gives the count sent, which falls short when time runs out: if 600 of 1000 bytes were taken, it
// returns 600, and the caller must deal with the rest.
std::size_t TcpConnection::Write(const std::vector<std::uint8_t>& bytes, int timeoutMs) {
  const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const long n = SendSome(socket_->handle, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int error = LastSocketError();
    if (n < 0 && !WouldBlock(error))
      throw NetError(NetError::Kind::Lost, Sentence(kLost), error, SocketErrorText(error),
                     address_);
    if (deadline.Passed() ||
        WaitSocket(socket_->handle, true, deadline.LeftMs()) != Readiness::Ready)
      break;
  }
  return sent;
}

}  // namespace rfc2217
