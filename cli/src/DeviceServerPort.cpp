#include "DeviceServerPort.h"

#include <cctype>
#include <memory>

#include "check/LinkCheck.h"
#include "net/RemoteLine.h"
#include "net/Rfc2217Url.h"
#include "serial/MiniCom.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool IsDeviceServerPort(const std::string& arg) { return rfc2217::IsRfc2217Url(arg); }

PortToCheck DeviceServerPort(const std::string& url) {
  PortToCheck port;
  port.name = url;
  port.device = url;
  const rfc2217::UrlReading reading = rfc2217::ParseRfc2217Url(url);
  if (!reading.endpoint) {
    // The command line refuses such a port before any check; it stays closed all the same.
    port.refusal = reading.error;
    port.refusalTrace = reading.error;
    return port;
  }
  const rfc2217::Endpoint server = *reading.endpoint;
  const bool ipv6 = server.host.find(':') != std::string::npos;
  port.device = "rfc2217://" + Lower(ipv6 ? "[" + server.host + "]" : server.host) + ":" +
                std::to_string(server.port);
  // The endpoint is captured by value because open runs after this function has returned.
  port.open = [server](CMiniCom& com, LinkCheckTrace* trace) {
    rfc2217::RemotePortOptions options;
    if (trace) options.trace = [trace](const std::string& line) { trace->OnNote(line); };
    com.OpenLine(std::make_unique<rfc2217::RemoteLine>(server, options));
  };
  return port;
}
