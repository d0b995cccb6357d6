// Why no connection came about: the system's reason and the address tried, within the connect
// time-out.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Deadline.h"
#include "LoopbackPort.h"
#include "net/NetError.h"
#include "net/RemotePort.h"
#include "net/TcpConnection.h"

namespace {

using namespace rfc2217;
using namespace std::chrono_literals;

TEST(ConnectFailure, NothingListening) {
  const std::uint16_t port = FreeLoopbackPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const Clock::time_point start = Clock::now();
  try {
    RemotePort remote({"127.0.0.1", port}, {});
    FAIL() << "connected to " << address;
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Connect);
    EXPECT_EQ(e.systemError(), ECONNREFUSED);
    EXPECT_EQ(e.systemText(), std::strerror(ECONNREFUSED));
    EXPECT_EQ(e.address(), address);
    EXPECT_EQ(std::string(e.what()),
              "no connection to the device server at " + address + ": Connection refused");
  }
  EXPECT_LT(MsSince(start), 500);
}

TEST(ConnectFailure, NoAnswerWithinThreeSeconds) {
  // A listener whose queue is full and never accepted: the kernel drops further SYNs, so the
  // connect neither succeeds nor fails until the client gives up.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin_port);
  // Fill the queue: a backlog of 0 holds one connection.
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  const Clock::time_point start = Clock::now();
  try {
    TcpConnection connection("127.0.0.1", port);
    ADD_FAILURE() << "connected";
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Connect);
    EXPECT_EQ(e.systemError(), ETIMEDOUT);
    EXPECT_EQ(std::string(e.what()), "no connection to the device server at 127.0.0.1:" +
                                         std::to_string(port) + ": " + std::strerror(ETIMEDOUT));
  }
  const long long ms = MsSince(start);
  EXPECT_GE(ms, 3000);
  EXPECT_LT(ms, 3300);
  for (int fd : fillers) close(fd);
  close(listener);
}

}  // namespace
