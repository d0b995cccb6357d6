// What a user can do about a port that would not open, found out from the system: who owns the
// device, which process holds it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PortList.h"
#include "check/LinkCheck.h"

// Lines of advice for an OpenFailed outcome (plain ASCII but for names the system gives); none
// when there is nothing to add to the system's own text.
std::vector<std::string> OpenFailureHints(const LinkCheckOutcome& outcome);

// For an OpenFailed outcome refused as busy: the other program that holds the port (its lock
// file's owner first, then a process that has it open), where this user can see one.
std::optional<PortUser> BusyHolder(const LinkCheckOutcome& outcome);

// "in use by another program: process PID (NAME)", the words a busy port's row and JSON give.
std::string InUseWords(const PortUser& holder);
