// The connection's failures in the Windows build, through Winsock under Wine: the system's
// error number and words and the address tried, as on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>

#include "net/NetError.h"
#include "net/TcpConnection.h"

namespace {

using namespace rfc2217;

// A port on 127.0.0.1 that nothing listens on: bound to 0 for the system to choose, then closed.
std::uint16_t FreeLoopbackPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(s);
  WSACleanup();
  return ntohs(address.sin_port);
}

TEST(WinsockConnect, NothingListening) {
  const std::uint16_t port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  try {
    TcpConnection connection("127.0.0.1", port);
    FAIL() << "connected to " << address;
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Connect);
    EXPECT_EQ(e.systemError(), WSAECONNREFUSED);
    EXPECT_FALSE(e.systemText().empty());
    EXPECT_NE(e.systemText().back(), '\n');
    EXPECT_EQ(e.address(), address);
    EXPECT_EQ(std::string(e.what()),
              "no connection to the device server at " + address + ": " + e.systemText());
  }
}

}  // namespace
