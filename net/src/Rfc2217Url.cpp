#include "net/Rfc2217Url.h"

#include <cctype>
#include <string>

#include "text/DecimalInt.h"

namespace rfc2217 {

namespace {

constexpr char kScheme[] = "rfc2217://";
// Less the terminating NUL that sizeof counts: 10 characters.
constexpr std::size_t kSchemeLength = sizeof kScheme - 1;
// `why` marked for the catalogue with N_.
UrlReading Wrong(const char* why) { return {std::nullopt, Sentence(why)}; }

// The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be.
bool NameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv4Address(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? dot : dot - start);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // At most three digits get this far, so stoi can neither throw nor overflow.
    if (std::stoi(part) > 255) return false;
    ++parts;
    if (dot == std::string::npos) return parts == 4;
    start = dot + 1;
  }
}

// How many 16-bit groups a run of hex groups between single colons holds (an IPv4 address last,
// where `ipv4Last`, counts two); -1 when it is no such run. An empty run holds none.
int Ipv6Groups(const std::string& run, bool ipv4Last) {
  if (run.empty()) return 0;
  int groups = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = run.find(':', start);
    const std::string group = run.substr(start, colon == std::string::npos ? colon : colon - start);
    if (colon == std::string::npos && ipv4Last && group.find('.') != std::string::npos)
      return IsIpv4Address(group) ? groups + 2 : -1;
    // An empty group comes from a single colon at either end of the run, as in "1:" or ":1".
    if (group.empty() || group.size() > 4) return -1;
    for (char c : group)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    ++groups;
    if (colon == std::string::npos) return groups;
    start = colon + 1;
  }
}

// RFC 4291's text form: eight groups, or fewer with one "::" standing for the missing ones, the
// last two possibly an IPv4 address; then perhaps a zone (RFC 4007: "%eth0", "%2"), whose
// interface the system knows or not when the connection is made.
bool IsIpv6Address(const std::string& text) {
  const std::size_t percent = text.find('%');
  const std::string address = text.substr(0, percent);
  if (percent != std::string::npos) {
    const std::string zone = text.substr(percent + 1);
    if (zone.empty()) return false;
    for (char c : zone)
      if (!NameCharacter(c)) return false;
  }
  const std::size_t gap = address.find("::");
  if (gap == std::string::npos) return Ipv6Groups(address, true) == 8;
  // The search starts one character on, not two, so that ":::" is refused as well.
  if (address.find("::", gap + 1) != std::string::npos) return false;
  const int head = Ipv6Groups(address.substr(0, gap), false);
  const int tail = Ipv6Groups(address.substr(gap + 2), true);
  // At most 7, as "::" stands for at least one group: fe80::1 gives 1 + 1, while 1:2:3:4::5:6:7:8
  // gives 8 and is refused.
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

}  // namespace

bool IsRfc2217Url(const std::string& text) {
  if (text.size() < kSchemeLength) return false;
  for (std::size_t i = 0; i < kSchemeLength; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
  return true;
}

UrlReading ParseRfc2217Url(const std::string& text) {
  if (!IsRfc2217Url(text))
    return Wrong(N_("not an rfc2217:// port: the form is rfc2217://HOST:PORT"));
  const std::string rest = text.substr(kSchemeLength);
  Endpoint endpoint;
  std::size_t portStart = 0;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return Wrong(N_("an IPv6 address without its closing ]"));
    // `close` is at least 1 here, so the length cannot wrap; "[]" gives an empty host.
    endpoint.host = rest.substr(1, close - 1);
    if (endpoint.host.empty() || endpoint.host.find(':') == std::string::npos)
      return Wrong(N_("no IPv6 address between [ and ]"));
    if (!IsIpv6Address(endpoint.host)) return Wrong(N_("not an IPv6 address between [ and ]"));
    if (close + 1 >= rest.size() || rest[close + 1] != ':')
      return Wrong(N_("no port number after the address: the form is rfc2217://HOST:PORT"));
    portStart = close + 2;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos)
      return Wrong(N_("no port number: the form is rfc2217://HOST:PORT"));
    endpoint.host = rest.substr(0, colon);
    if (endpoint.host.empty()) return Wrong(N_("no host: the form is rfc2217://HOST:PORT"));
    for (char c : endpoint.host) {
      if (c == '@') return Wrong(N_("no user name may be given, only HOST:PORT"));
      if (!NameCharacter(c))
        return Wrong(
            N_("the host is not a name or an IPv4 address (an IPv6 address goes in "
               "brackets: rfc2217://[::1]:PORT)"));
    }
    // A bare fe80::1 gets this far with the host "fe80", which passes for a name; only the second
    // colon gives it away.
    if (rest.find(':', colon + 1) != std::string::npos)
      return Wrong(N_("an IPv6 address goes in brackets: rfc2217://[::1]:PORT"));
    portStart = colon + 1;
  }
  const std::string portText = rest.substr(portStart);
  // Counting the leading digits tells a missing port from one with something behind it: "4000/x"
  // stops at 4 of 6 characters. A sign counts as a missing port.
  std::size_t digits = 0;
  while (digits < portText.size() && std::isdigit(static_cast<unsigned char>(portText[digits])))
    ++digits;
  if (digits == 0) return Wrong(N_("no port number: the form is rfc2217://HOST:PORT"));
  if (digits < portText.size())
    return Wrong(N_("nothing may follow the port number (no path, no options)"));
  const auto number = text::ParseDecimalInt(portText);
  // Checked before the cast below, which would turn 65537 into port 1.
  if (!number || number->outOfRange || number->value < 1 || number->value > 65535)
    return Wrong(N_("the port number is not in 1 to 65535"));
  endpoint.port = static_cast<std::uint16_t>(number->value);
  return {endpoint, {}};
}

}  // namespace rfc2217
