// One port's check from the command line, printed: the single check, --demo's and the port --wait
// found. Each gives the exit code.
#pragma once

#include <functional>

#include "Args.h"
#include "TextOutput.h"
#include "check/PortToCheck.h"

// Checks the port `port` gives, called once the log (--log) is open: the log is opened before the
// port, so that a path that cannot be one holds nothing up.
int RunPortCheck(const CliOptions& cli, TextOutput& out, const std::function<PortToCheck()>& port);
