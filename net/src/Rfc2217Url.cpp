#include "net/Rfc2217Url.h"

#include <cctype>

#include "text/DecimalInt.h"

namespace rfc2217 {

namespace {

constexpr char kScheme[] = "rfc2217://";
constexpr std::size_t kSchemeLength = sizeof kScheme - 1;
const char kForm[] = "the form is rfc2217://HOST:PORT";

UrlReading Wrong(const std::string& why) { return {std::nullopt, why}; }

bool NameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool Ipv6Character(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

}  // namespace

bool IsRfc2217Url(const std::string& text) {
  if (text.size() < kSchemeLength) return false;
  for (std::size_t i = 0; i < kSchemeLength; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
  return true;
}

UrlReading ParseRfc2217Url(const std::string& text) {
  if (!IsRfc2217Url(text)) return Wrong(std::string("not an rfc2217:// port: ") + kForm);
  const std::string rest = text.substr(kSchemeLength);
  Endpoint endpoint;
  std::size_t portStart = 0;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return Wrong("an IPv6 address without its closing ]");
    endpoint.host = rest.substr(1, close - 1);
    if (endpoint.host.empty() || endpoint.host.find(':') == std::string::npos)
      return Wrong("no IPv6 address between [ and ]");
    for (char c : endpoint.host)
      if (!Ipv6Character(c)) return Wrong("not an IPv6 address between [ and ]");
    if (close + 1 >= rest.size() || rest[close + 1] != ':')
      return Wrong(std::string("no port number after the address: ") + kForm);
    portStart = close + 2;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return Wrong(std::string("no port number: ") + kForm);
    endpoint.host = rest.substr(0, colon);
    if (endpoint.host.empty()) return Wrong(std::string("no host: ") + kForm);
    for (char c : endpoint.host) {
      if (c == '@') return Wrong("no user name may be given, only HOST:PORT");
      if (!NameCharacter(c))
        return Wrong(
            "the host is not a name or an IPv4 address (an IPv6 address goes in "
            "brackets: rfc2217://[::1]:PORT)");
    }
    if (rest.find(':', colon + 1) != std::string::npos)
      return Wrong("an IPv6 address goes in brackets: rfc2217://[::1]:PORT");
    portStart = colon + 1;
  }
  const std::string portText = rest.substr(portStart);
  std::size_t digits = 0;
  while (digits < portText.size() && std::isdigit(static_cast<unsigned char>(portText[digits])))
    ++digits;
  if (digits == 0) return Wrong(std::string("no port number: ") + kForm);
  if (digits < portText.size())
    return Wrong("nothing may follow the port number (no path, no options)");
  const auto number = text::ParseDecimalInt(portText);
  if (!number || number->outOfRange || number->value < 1 || number->value > 65535)
    return Wrong("the port number is not in 1 to 65535");
  endpoint.port = static_cast<std::uint16_t>(number->value);
  return {endpoint, {}};
}

}  // namespace rfc2217
