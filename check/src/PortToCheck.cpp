#include "check/PortToCheck.h"

#include <utility>

#include "check/LinkCheck.h"
#include "serial/MiniCom.h"

#ifndef _WIN32
#include "platform/MissedLockFile.h"
#endif

namespace {

// The system's port `com` just opened: whether it went without its lock file, for the trace.
void TellMissedLockFile(const CMiniCom& com, LinkCheckTrace* trace) {
#ifdef _WIN32
  (void)com;
  (void)trace;
#else
  if (trace == nullptr) return;
  if (const auto missed = win32posix::MissedLockFile(com.m_hPort))
    trace->OnNoLockFile(missed->file, static_cast<std::uint32_t>(missed->error));
#endif
}

// Anything but 0..255 would open another port under this number's name.
PortToCheck Unnumbered(std::string name, int number) {
  PortToCheck port;
  port.device = name;  // nothing is opened: the name is all there is to show
  port.name = std::move(name);
  port.refusal = Sentence(N_("no port has that number (0 to 255)"));
  port.refusalTrace = "port number " + std::to_string(number) + " is outside 0..255";
  return port;
}

}  // namespace

PortToCheck NumberedPort(int number) {
  if (number < 0 || number > 255) return Unnumbered("COM" + std::to_string(number), number);
  // Port n is the device its name "\\.\COMn" reaches (PathOf, the system's own mapping): worked
  // out here once, and that device is the one opened.
  return NamedPort(CMiniCom::DeviceName(static_cast<std::uint8_t>(number)));
}

PortToCheck OversizedNumberPort(const std::string& digits, int clamped) {
  PortToCheck port = Unnumbered("COM" + digits, clamped);
  port.note = "port number " + digits + " does not fit an int";
  return port;
}

PortToCheck NamedPort(const std::string& deviceName) {
  PortToCheck port;
  port.name = deviceName;
  port.device = CMiniCom::PathOf(deviceName);
  // The path the system would make of the name: the one shown is the one opened.
  port.open = [device = port.device](CMiniCom& com, LinkCheckTrace* trace) {
    com.OpenName(device);
    TellMissedLockFile(com, trace);
  };
  return port;
}

PortToCheck OpenLinePort(const std::string& name, std::unique_ptr<SerialLine> line) {
  PortToCheck port = NamedPort(name);
  // Held where a copy of the port can reach it; the first open takes it.
  auto held = std::make_shared<std::unique_ptr<SerialLine>>(std::move(line));
  port.open = [held](CMiniCom& com, LinkCheckTrace*) { com.OpenLine(std::move(*held)); };
  return port;
}
