// The commands over many ports: --scan and --list. Each prints its output and gives the exit code.
#pragma once

#include "Args.h"
#include "PortList.h"
#include "TextOutput.h"

int RunScan(const CliOptions& cli, TextOutput& out);
int RunList(const CliOptions& cli, TextOutput& out);

// A port's line in --list's text.
std::string ListTextLine(const PortInfo& info);
