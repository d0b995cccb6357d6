// What a user can do about a port that would not open, found out from the system: who owns the
// device, which process holds it.
#pragma once

#include <string>
#include <vector>

#include "check/LinkCheck.h"

// Lines of advice for an OpenFailed outcome (plain ASCII but for names the system gives); none
// when there is nothing to add to the system's own text.
std::vector<std::string> OpenFailureHints(const LinkCheckOutcome& outcome);
