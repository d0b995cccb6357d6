// A device server's name that does not resolve: the resolver's reason and the name tried, on
// both systems (getaddrinfo's own words on Linux, Winsock's in the Windows build).
#ifdef _WIN32
#include <winsock2.h>
#else
#include <netdb.h>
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

}  // namespace
