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
#include "LoopbackListener.h"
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
  // A connect limit far past the slack: a refusal that waited for it shows.
  RemotePortOptions options;
  options.connectTimeout = 10s;
  const Clock::time_point start = Clock::now();
  try {
    RemotePort remote({"127.0.0.1", port}, options);
    FAIL() << "connected to " << address;
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Connect);
    EXPECT_EQ(e.systemError(), ECONNREFUSED);
    EXPECT_EQ(e.systemText(), std::strerror(ECONNREFUSED));
    EXPECT_EQ(e.address(), address);
    EXPECT_EQ(std::string(e.what()),
              "no connection to the device server at " + address + ": Connection refused");
  }
  EXPECT_LT(MsSince(start), kSlack.count()) << "the refusal waited";
}

TEST(ConnectFailure, NoAnswerWithinThreeSeconds) {
  // A listener whose queue is full and never accepted: the kernel drops further SYNs, so the
  // connect neither succeeds nor fails until the client gives up.
  const LoopbackListener listener(0);
  ASSERT_TRUE(listener.Listening());
  sockaddr_in address = listener.Address();
  const std::uint16_t port = listener.Port();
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
  // The client's limit, not the system's own (minutes of SYN retries).
  EXPECT_LT(ms, 3000 + kSlack.count());
  for (int fd : fillers) close(fd);
}

}  // namespace
