#include <cstring>

#include "SocketSystem.h"
#include "text/Charset.h"

namespace rfc2217 {

SocketLibrary::SocketLibrary() {
  WSADATA data;
  // Counted by the system: each connection holds it once. A failure shows at the first call.
  WSAStartup(MAKEWORD(2, 2), &data);
}
SocketLibrary::~SocketLibrary() { WSACleanup(); }

SocketHandle InvalidSocket() { return INVALID_SOCKET; }

SocketHandle OpenStreamSocket(int family) {
  // WSA_FLAG_NO_HANDLE_INHERIT is unknown before Windows 7: the handle is made not inheritable
  // on its own instead.
  SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  if (s == INVALID_SOCKET) return s;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    const int error = WSAGetLastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  const BOOL on = TRUE;
  // Without it the connection only waits longer: a failure is no reason to give it up.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return s;
}

void CloseSocket(SocketHandle socket) { closesocket(socket); }

int LastSocketError() { return WSAGetLastError(); }

std::string SocketErrorText(int code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code), 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "error " + std::to_string(code);
  std::string result = text::SystemToUtf8(text);
  LocalFree(text);
  while (!result.empty() &&
         (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}

// getaddrinfo gives Winsock error codes on Windows.
std::string ResolverErrorText(int code) { return SocketErrorText(code); }

bool ConnectInProgress(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
bool WouldBlock(int code) { return code == WSAEWOULDBLOCK || code == WSAEINTR; }
int TimedOutError() { return WSAETIMEDOUT; }

Readiness WaitSocket(SocketHandle socket, bool forWrite, int timeoutMs) {
  // select, not WSAPoll: Windows XP has no WSAPoll. A refused connect shows in the except set.
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket, &ready);
  FD_SET(socket, &failed);
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int n =
      select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &limit);
  if (n > 0) return Readiness::Ready;
  if (n == 0) return Readiness::TimedOut;
  return Readiness::Failed;
}

int PendingConnectError(SocketHandle socket) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return WSAGetLastError();
  return error;
}

long SendSome(SocketHandle socket, const std::uint8_t* bytes, std::size_t size) {
  return send(socket, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0);
}

long ReceiveSome(SocketHandle socket, std::uint8_t* bytes, std::size_t size) {
  return recv(socket, reinterpret_cast<char*>(bytes), static_cast<int>(size), 0);
}

}  // namespace rfc2217
