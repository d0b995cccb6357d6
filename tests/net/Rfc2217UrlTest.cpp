// The port form rfc2217://HOST:PORT: what is taken, and what is refused with which reason.
#include <gtest/gtest.h>

#include <string>

#include "net/Rfc2217Url.h"

namespace {

using namespace rfc2217;

TEST(Rfc2217Url, Accepted) {
  const struct {
    const char* text;
    // The host comes back without its brackets but with its zone, and its letters keep their case:
    // [FE80::1%2] gives FE80::1%2.
    const char* host;
    // Read as decimal whatever zeros lead it, so 00080 gives 80. Both ends of the range, 1 and
    // 65535, have a row.
    std::uint16_t port;
  } cases[] = {
      {"rfc2217://192.0.2.7:4001", "192.0.2.7", 4001},
      {"rfc2217://localhost:1", "localhost", 1},
      {"rfc2217://shop-12.example.org:65535", "shop-12.example.org", 65535},
      {"rfc2217://[::1]:2217", "::1", 2217},
      {"rfc2217://[2001:db8::7]:4001", "2001:db8::7", 4001},
      {"rfc2217://[::ffff:192.0.2.7]:4001", "::ffff:192.0.2.7", 4001},
      {"rfc2217://[1:2:3:4:5:6:7:8]:4001", "1:2:3:4:5:6:7:8", 4001},
      {"rfc2217://[1::]:4001", "1::", 4001},
      {"rfc2217://[::]:4001", "::", 4001},
      {"rfc2217://[1:2:3:4:5:6::8]:4001", "1:2:3:4:5:6::8", 4001},
      {"rfc2217://[1:2:3:4:5:6:192.0.2.7]:4001", "1:2:3:4:5:6:192.0.2.7", 4001},
      // A zone: the system says at the connection whether it knows the interface.
      {"rfc2217://[fe80::1%lo]:4001", "fe80::1%lo", 4001},
      {"rfc2217://[fe80::1%eth0.7]:4001", "fe80::1%eth0.7", 4001},
      {"rfc2217://[FE80::1%2]:4001", "FE80::1%2", 4001},
      {"RFC2217://host:7", "host", 7},
      {"rfc2217://host:00080", "host", 80},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsRfc2217Url(c.text)) << c.text;
    const UrlReading reading = ParseRfc2217Url(c.text);
    // ASSERT, since the checks below go through the endpoint; a row that fails here ends the test,
    // and the rows after it do not run.
    ASSERT_TRUE(reading.endpoint) << c.text << ": " << English(reading.error);
    EXPECT_EQ(reading.endpoint->host, c.host) << c.text;
    EXPECT_EQ(reading.endpoint->port, c.port) << c.text;
    // A reading carries an endpoint or an error, not both; the refused rows check the other half.
    EXPECT_TRUE(reading.error.empty()) << c.text;
  }
}

// Where a text has more than one fault, its row fixes which one is named. ::1:80 starts with a
// colon and so counts as having no host, while fe80::1:80 is told about the brackets. A sign is no
// part of a number, so +80 is a missing port, not one out of range. The port of twenty nines is
// too large for 64 bits and must still be found out of range, not wrapped into it.
TEST(Rfc2217Url, Refused) {
  const struct {
    const char* text;
    // The whole English sentence, so a change of wording in the parser's messages has to be made
    // here too. The host with an escape character in it gets the same fixed text as "ho st": the
    // message does not repeat what was typed.
    const char* error;
  } cases[] = {
      {"telnet://host:23", "not an rfc2217:// port: the form is rfc2217://HOST:PORT"},
      {"rfc2217:/host:23", "not an rfc2217:// port: the form is rfc2217://HOST:PORT"},
      {"/dev/ttyS0", "not an rfc2217:// port: the form is rfc2217://HOST:PORT"},
      {"rfc2217://", "no port number: the form is rfc2217://HOST:PORT"},
      {"rfc2217://host", "no port number: the form is rfc2217://HOST:PORT"},
      {"rfc2217://host:", "no port number: the form is rfc2217://HOST:PORT"},
      {"rfc2217://:4001", "no host: the form is rfc2217://HOST:PORT"},
      {"rfc2217://host:0", "the port number is not in 1 to 65535"},
      {"rfc2217://host:65536", "the port number is not in 1 to 65535"},
      {"rfc2217://host:99999999999999999999", "the port number is not in 1 to 65535"},
      {"rfc2217://host:+80", "no port number: the form is rfc2217://HOST:PORT"},
      {"rfc2217://host:-80", "no port number: the form is rfc2217://HOST:PORT"},
      {"rfc2217://host:80/", "nothing may follow the port number (no path, no options)"},
      {"rfc2217://host:80?logging=debug",
       "nothing may follow the port number (no path, no options)"},
      {"rfc2217://host:80 ", "nothing may follow the port number (no path, no options)"},
      {"rfc2217://user@host:80", "no user name may be given, only HOST:PORT"},
      {"rfc2217://::1:80", "no host: the form is rfc2217://HOST:PORT"},
      {"rfc2217://fe80::1:80", "an IPv6 address goes in brackets: rfc2217://[::1]:PORT"},
      {"rfc2217://[::1]", "no port number after the address: the form is rfc2217://HOST:PORT"},
      {"rfc2217://[::1:80", "an IPv6 address without its closing ]"},
      {"rfc2217://[]:80", "no IPv6 address between [ and ]"},
      {"rfc2217://[host]:80", "no IPv6 address between [ and ]"},
      // Brackets hold an IPv6 address and nothing else: no name to resolve.
      {"rfc2217://[:]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1:2]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::1::1]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[:::]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[:1::]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1::2:]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1:2:3:4:5:6:7:8:9]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1:2:3:4:5:6:7::8]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[12345::1]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::1.2.3]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::256.0.0.1]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::1.2.3.4.5]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1.2.3.4::]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[1:2:3:4:5:6:7:1.2.3.4]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::g]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::1%]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[%lo]:80", "no IPv6 address between [ and ]"},
      {"rfc2217://[::1%e/th0]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://[::1%a b]:80", "not an IPv6 address between [ and ]"},
      {"rfc2217://ho st:80",
       "the host is not a name or an IPv4 address (an IPv6 address goes in brackets: "
       "rfc2217://[::1]:PORT)"},
      {"rfc2217://h\x1b[2Jx:80",
       "the host is not a name or an IPv4 address (an IPv6 address goes in brackets: "
       "rfc2217://[::1]:PORT)"},
  };
  for (const auto& c : cases) {
    const UrlReading reading = ParseRfc2217Url(c.text);
    // EXPECT is enough here, as nothing below uses the endpoint: one run shows every row that
    // fails.
    EXPECT_FALSE(reading.endpoint) << c.text;
    EXPECT_EQ(English(reading.error), c.error) << c.text;
  }
  EXPECT_FALSE(IsRfc2217Url("/dev/ttyS0"));
  // Only the start of the text is looked at, so a yes here does not mean that ParseRfc2217Url will
  // find a host and a port.
  EXPECT_TRUE(IsRfc2217Url("rfc2217://no port at all"));
}

}  // namespace
