// --list: the serial ports present, one a line, as text or as JSON objects.
#include <string>

#include "Messages.h"
#include "ExitCode.h"
#include "JsonArray.h"
#include "JsonOutput.h"
#include "Messages.h"
#include "OutcomePrinter.h"
#include "Commands.h"
#include "PortList.h"
#include "StableNames.h"

// "/dev/ttyUSB0  ftdi_sio  0403:6001  FTDI  FT232R USB UART  serial A50285BI  at 1-2.3
//  by-id /dev/serial/by-id/…  by-path /dev/serial/by-path/…  busy 812 minicom" (one line)
std::string ListTextLine(const PortInfo& info) {
  std::string line = info.port;
  const auto add = [&line](const std::string& part) {
    // The two blanks come only with a part that has text, so an unknown field leaves no gap and a
    // field's position in the line is not fixed.
    if (!part.empty()) line += "  " + part;
  };
  add(info.driver);
  // One known id is enough: vid 0403 without a pid gives "0403:".
  if (!info.vid.empty() || !info.pid.empty()) add(info.vid + ":" + info.pid);
  add(info.manufacturer);
  add(info.product);
  if (!info.serial.empty()) add(Fill(tr("serial {1}"), {info.serial}));
  if (!info.location.empty()) add(Fill(tr("at {1}"), {info.location}));
  for (const std::string& path : info.locationPaths) add(path);
  if (!info.usbInterface.empty()) add(Fill(tr("interface {1}"), {info.usbInterface}));
  for (const std::string& name : info.byId) add("by-id " + name);
  for (const std::string& name : info.byPath) add("by-path " + name);
  if (info.console) add(tr("console"));
  if (info.busy) add(Fill(tr("busy {1} {2}"), {std::to_string(info.busy->pid), info.busy->name}));
  // Not an else: a port may show both a holder and a lock file, as in --json.
  if (!info.busyLock.empty())
    add(Fill(tr("busy: lock file {1} names no process"), {info.busyLock}));
  return line;
}

int RunList(const CliOptions& cli, TextOutput& out) {
  // The next two calls fill in these same entries, so both must come before any line is made.
  std::vector<PortInfo> ports = ListPorts();
  MarkBusyPorts(ports);
  AddStableNames(ports);
  std::vector<std::string> lines;
  for (const PortInfo& info : ports)
    lines.push_back(cli.json ? PortInfoJson(info) : ListTextLine(info));
  // A non-zero err ends the run before the notice below. With no ports the array form still prints
  // "[]".
  if (const int err =
          cli.json ? out.OutJson(JsonLines(std::move(lines), cli.jsonArray)) : out.Out(lines))
    return OutputFailed(out, err);
  if (ports.empty()) out.Err({std::string("velbo7t-check: ") + tr("no serial ports found")});
  // Finding no ports gives the same exit code as finding some.
  return exitcode::kIdentified;
}
