/*
 * Reads an rfc2217 address and either reports it as a port that would not open or hands the common
 * check a factory for a line to that server.
 */
#include "RemoteCheck.h"

#include <cctype>
#include <memory>

#include "net/RemoteLine.h"
#include "net/Rfc2217Url.h"

bool IsRemotePort(const std::string& arg) { return rfc2217::IsRfc2217Url(arg); }

LinkCheckOutcome RunRemoteCheck(const std::string& url, const LinkCheckPresenter& present,
                                const LinkCheckOptions& options, TracePrinter* trace) {
  const rfc2217::UrlReading reading = rfc2217::ParseRfc2217Url(url);
  // The command line refuses such a port before any check; kept closed all the same.
  if (!reading.endpoint) {
    LinkCheckOutcome outcome = OpenFailedOutcome(url, url, reading.error);
    if (present) present(outcome);
    return outcome;
  }
  rfc2217::RemotePortOptions remote;
  if (trace) remote.trace = [trace](const std::string& line) { trace->Note(line); };
  const rfc2217::Endpoint server = *reading.endpoint;
  // The factory refers to locals of this function, so it must not be called after RunLinkCheck
  // returns.
  return RunLinkCheck(
      url, [&] { return std::make_unique<rfc2217::RemoteLine>(server, remote); }, present, options);
}

std::string RemotePortKey(const std::string& arg) {
  const rfc2217::UrlReading reading = rfc2217::ParseRfc2217Url(arg);
  if (!reading.endpoint) return std::string();
  // Host names know no case; an address's hex digits neither.
  std::string host = reading.endpoint->host;
  // tolower takes no negative value but EOF, and a plain char may hold one, hence the cast.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Host LAB and port 4000 give rfc2217:lab/4000.
  return "rfc2217:" + host + "/" + std::to_string(reading.endpoint->port);
}
