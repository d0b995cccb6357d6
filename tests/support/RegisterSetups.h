// Virtual registers the program is run against: the scenarios of scenarios.txt, and registers made
// for one test.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/VirtualRegister.h"

std::vector<std::uint8_t> Bytes(const std::string& text);

// The register velbo7t-sim makes of these options (words split at blanks). Throws
// std::invalid_argument for options it refuses.
sim::RegisterConfig RegisterOfOptions(const std::string& options);
// The register of a scenario of scenarios.txt; throws when there is no such row or it is no
// register (none, directory, ...).
sim::RegisterConfig ScenarioRegister(const std::string& name);

// A register whose firmware answers `version` to the version query, keeping `number` where the
// program reads it for `tableVersion` (memory, or the 0x15 command for 400).
sim::RegisterConfig RegisterOf(std::vector<std::uint8_t> version, int tableVersion,
                               const std::vector<std::uint8_t>& number,
                               std::set<unsigned> speeds = {9600});

// The register of an ordinary shop (the scenario Plain): firmware 3.02, number 12345678, at 9600
// baud.
sim::RegisterConfig PlainRegister();
