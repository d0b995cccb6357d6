// A PORT argument, read once into the port it stands for: a device server's port for
// rfc2217://HOST:PORT, a port number (COMn) when it is all digits with an optional sign, otherwise
// a device name. Also which device it reaches, found without opening anything, so that a scan
// given the same device under two names (twice the same, a link and its target, COMn and its
// device file) checks it once.
#pragma once

#include <string>

#include "check/PortToCheck.h"

struct PortArgument {
  std::string given;  // as on the command line (or as the port list gives it)
  PortToCheck port;   // what it stands for
  bool deviceServer = false;
  // Set: the argument names no port at all (an rfc2217:// one that names no server's port), a
  // usage error; `port` opens nothing and says why.
  Sentence error;
  // Set: why a scan leaves the port alone (the console, when not named); it is not opened.
  std::string leftAlone;
};

PortArgument ReadPortArgument(const std::string& arg);

// A device server's port, shown as given. Its device is the URL with the scheme and host in lower
// case (a name knows no case), so that one server port given twice is one device; the line is the
// device server's (net/RemoteLine.h), and the Telnet negotiation and the server's answers go to
// the check's trace.
PortToCheck DeviceServerPort(const std::string& url);

// Equal for two ports exactly when they reach the same device.
std::string PortKey(const PortArgument& port);
