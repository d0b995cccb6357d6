// The port form rfc2217://HOST:PORT: HOST a name, an IPv4 address or an IPv6 address in brackets
// (with a zone where it is link-local: [fe80::1%eth0]), PORT the server's TCP port (1 to 65535).
// Nothing else is taken: no user, path or query, and nothing in brackets but an IPv6 address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/Sentence.h"

namespace rfc2217 {

struct Endpoint {
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};

struct UrlReading {
  std::optional<Endpoint> endpoint;
  Sentence error;  // why the text is not such a port, when it is not
};

// Whether the text names a port of this form at all (its scheme), right or wrong in the rest.
bool IsRfc2217Url(const std::string& text);
UrlReading ParseRfc2217Url(const std::string& text);

}  // namespace rfc2217
