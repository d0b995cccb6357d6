// --wait: waits for a serial port to appear (an adapter plugged in) and checks it as a single
// check does, nothing opened while it waits.
#pragma once

#include <functional>
#include <string>

#include "Args.h"
#include "PortList.h"
#include "TextOutput.h"

// What to do about a port that appeared and went away, from what was known of it (a program that
// took the adapter from its driver); "" when nothing is known.
using VanishedPortHint = std::function<std::string(const PortInfo& port)>;

// The check's exit code; 1 when no port appeared in time, 2 when the one that did went away or is
// the console.
int RunWait(const CliOptions& cli, TextOutput& out, const VanishedPortHint& hint = {});
