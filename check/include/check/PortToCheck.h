// A port as the check takes it, worked out once from what the user gave: the name and the device
// to show, and how to open it or why it cannot be opened. The check's flow is the same for every
// kind of port; a new kind is one more maker here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "serial/SerialLine.h"
#include "text/Sentence.h"

class CMiniCom;
class LinkCheckTrace;

struct PortToCheck {
  std::string name;    // as shown: "\\.\COM3", "/dev/ttyUSB0", "COM300"
  std::string device;  // what the system is asked to open (/dev/ttyS2 for COM3); else the name
  // Opens the port's line into `com`, throwing what the open met; `trace` (may be null) hears what
  // the line has to tell for as long as it is open (a device server's negotiation and answers).
  // None: nothing can be opened.
  std::function<void(CMiniCom& com, LinkCheckTrace* trace)> open;
  Sentence refusal;          // no `open`: why, for a person
  std::string refusalTrace;  // no `open`: why, as the trace is told
  std::string note;          // told to the trace before anything is tried; "" for nothing
};

// Port n is COMn. A number outside 0..255 names no port: it opens nothing and is shown as "COMn".
PortToCheck NumberedPort(int number);
// A number whose digits do not fit an int (`clamped` is the nearest one that does): no port, shown
// as "COM" and the digits as given.
PortToCheck OversizedNumberPort(const std::string& digits, int clamped);
// A device opened by name as it stands (/dev/ttyUSB0, \\.\COM12).
PortToCheck NamedPort(const std::string& deviceName);
// A line already open (one served in the same process), shown as `name`; it can be opened once.
PortToCheck OpenLinePort(const std::string& name, std::unique_ptr<SerialLine> line);
