// A device server's name that does not resolve: the resolver's reason and the name tried, on
// both systems (getaddrinfo's own words on Linux, Winsock's in the Windows build); and on Linux a
// resolver that never answers, which the connection's time limit cuts short.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "Deadline.h"
#include "TempDir.h"
#endif

#include <gtest/gtest.h>

#include <string>

#include "net/NetError.h"
#include "net/TcpConnection.h"

namespace {

using namespace rfc2217;

TEST(ConnectFailure, UnresolvableName) {
  // .invalid is never a host (RFC 6761).
  try {
    TcpConnection connection("no-such-device-server.invalid", 4001);
    FAIL() << "resolved";
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Resolve);
    EXPECT_NE(e.systemError(), 0);
#ifdef _WIN32
    EXPECT_FALSE(e.systemText().empty());
#else
    EXPECT_EQ(e.systemText(), gai_strerror(e.systemError()));
#endif
    EXPECT_EQ(e.address(), "no-such-device-server.invalid:4001");
    EXPECT_EQ(std::string(e.what()),
              "the device server's name no-such-device-server.invalid could not be resolved: " +
                  e.systemText());
  }
}

#ifndef _WIN32
TEST(ConnectFailure, AResolverThatNeverAnswersIsCutAtTheConnectionLimit) {
  // A name server that takes every query and answers none: a UDP socket on a loopback address
  // of its own, which the program's resolver is pointed at. The program runs in a mount
  // namespace of its own where /etc/resolv.conf names it; the host's files stay as they are.
  const char kServer[] = "127.83.46.1";
  const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  inet_pton(AF_INET, kServer, &address.sin_addr);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << "a name server's port (the test runs as root)";
  TempDir dir;
  std::ofstream(dir.File("resolv.conf"))
      << "nameserver " << kServer << "\noptions timeout:30 attempts:5\n";
  std::ofstream(dir.File("nsswitch.conf")) << "hosts: files dns\n";
  const std::string url = "rfc2217://device-server.example:4001";
  ProgramSetup setup;
  setup.timeout = std::chrono::seconds(20);
  const ProgramRun run = RunProgram(
      {"unshare", "--mount", "--propagation", "private", "sh", "-c",
       "mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/nsswitch.conf && "
       "exec \"$3\" \"$4\"",
       "sh", dir.File("resolv.conf"), dir.File("nsswitch.conf"), VELBO_CHECK_PROGRAM, url},
      setup);
  close(silent);
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(run.err.find(url + ": the device server's name device-server.example was not "
                               "resolved within 3 s"),
            std::string::npos)
      << run.err;
  EXPECT_GE(run.elapsed.count(), 3000);
  // Cut at the 3 s limit, long before the resolver's own 5 × 30 s.
  EXPECT_LT(run.elapsed.count(), 3000 + kSlack.count()) << run.err;
}
#endif

}  // namespace
