// A register behind a serial device server, rfc2217://HOST:PORT, as the check takes it: its line
// is the device server's (net/RemoteLine.h), and the Telnet negotiation and the server's answers go
// to the check's trace.
#pragma once

#include <string>

#include "check/PortToCheck.h"

// Whether `arg` is given in that form (its scheme), right or wrong in the rest.
bool IsDeviceServerPort(const std::string& arg);

// Shown as given. Its device is the URL with the scheme and host in lower case (a name knows no
// case), so that one server port given twice is one device. A URL that names no such port opens
// nothing and says why.
PortToCheck DeviceServerPort(const std::string& url);
