// --wait: waits for a serial port to appear (an adapter plugged in) and checks it as a single
// check does, nothing opened while it waits.
#pragma once

#include "Args.h"
#include "TextOutput.h"

// The check's exit code; 1 when no port appeared in time, 2 when the one that did went away (said
// with what to do when a known program took the adapter from its driver) or is the console.
int RunWait(const CliOptions& cli, TextOutput& out);
