// The few socket calls that differ between POSIX and Winsock, behind one set of names, so the
// connection is written once. Sockets here are non-blocking; every wait is a poll or select with
// a time-out, never a loop that spins.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

namespace rfc2217 {

#ifdef _WIN32
using SocketHandle = SOCKET;
#else
using SocketHandle = int;
#endif

// The system's socket library held for as long as this lives (WSAStartup on Windows).
class SocketLibrary {
 public:
  SocketLibrary();
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
};

SocketHandle InvalidSocket();
// A non-blocking stream socket of `family`, not inherited by child processes and raising no
// SIGPIPE, that sends each write at once (TCP_NODELAY: every request is small and awaits its
// answer, which Nagle's rule and the server's delayed acknowledgement would hold up to 40 ms);
// InvalidSocket() with the error in LastSocketError() when none can be made.
SocketHandle OpenStreamSocket(int family);
void CloseSocket(SocketHandle socket);

int LastSocketError();
// The system's words for an error, in UTF-8.
std::string SocketErrorText(int code);
std::string ResolverErrorText(int code);  // for what getaddrinfo returned
// Whether connect's error means "under way" on a non-blocking socket.
bool ConnectInProgress(int code);
// Whether a send or receive's error means "nothing now, try when ready".
bool WouldBlock(int code);
int TimedOutError();  // ETIMEDOUT, WSAETIMEDOUT

enum class Readiness { Ready, TimedOut, Failed };
// Waits until `socket` can be read (or written), or `timeoutMs` passes; an interrupted wait goes
// on with the time left. A hang-up or error counts as ready: the next call says what it is.
Readiness WaitSocket(SocketHandle socket, bool forWrite, int timeoutMs);
// The outcome of a non-blocking connect once the socket is writable: 0 or the error.
int PendingConnectError(SocketHandle socket);

// Bytes sent or received, 0 for the peer's orderly end (receive), -1 with LastSocketError().
long SendSome(SocketHandle socket, const std::uint8_t* bytes, std::size_t size);
long ReceiveSome(SocketHandle socket, std::uint8_t* bytes, std::size_t size);

}  // namespace rfc2217
