// The commands main() runs, each printing its output and giving the exit code: one port's check
// (the single check, --demo's and the port --wait found), --wait, --scan and --list.
#pragma once

#include <functional>
#include <string>

#include "Args.h"
#include "PortList.h"
#include "TextOutput.h"
#include "check/PortToCheck.h"

// Checks the port `port` gives, called once the log (--log) is open: the log is opened before the
// port, so that a path that cannot be one holds nothing up.
int RunPortCheck(const CliOptions& cli, TextOutput& out, const std::function<PortToCheck()>& port);

// --wait: waits for a serial port to appear (an adapter plugged in) and checks it as a single
// check does, nothing opened while it waits. The check's exit code; 1 when no port appeared in
// time, 2 when the one that did went away (said with what to do when a known program took the
// adapter from its driver) or is the console.
int RunWait(const CliOptions& cli, TextOutput& out);

int RunScan(const CliOptions& cli, TextOutput& out);

// Why a listed port is not checked when no PORT is given: frames sent to the kernel's console
// would go to whatever sits there (a getty, a technician's terminal). A msgid: said through tr().
extern const char kConsoleReason[];
int RunList(const CliOptions& cli, TextOutput& out);

// A port's line in --list's text.
std::string ListTextLine(const PortInfo& info);
