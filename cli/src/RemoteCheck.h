// A port behind a serial device server, rfc2217://HOST:PORT: the same check as on a local port,
// over the device server's line, with the Telnet negotiation and the server's answers in the trace.
#pragma once

#include <string>

#include "TracePrinter.h"
#include "check/LinkCheck.h"

// Whether `arg` is given in that form (its scheme), right or wrong in the rest.
bool IsRemotePort(const std::string& arg);

// The check of `url`, shown under that name. `trace` (may be null) also gets the device server's
// lines; `options.trace` is the check's own.
LinkCheckOutcome RunRemoteCheck(const std::string& url, const LinkCheckPresenter& present,
                                const LinkCheckOptions& options, TracePrinter* trace);

// What tells two such ports apart: the host's name or address as given (a name in any case) and
// the TCP port; empty for an argument in another form.
std::string RemotePortKey(const std::string& arg);
