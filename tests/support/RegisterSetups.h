// Virtual registers the program is run against.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/VirtualRegister.h"

std::vector<std::uint8_t> Bytes(const std::string& text);

// A register whose firmware answers `version` to the version query, keeping `number` where the
// program reads it for `tableVersion` (memory, or the 0x15 command for 400).
sim::RegisterConfig RegisterOf(std::vector<std::uint8_t> version, int tableVersion,
                               const std::vector<std::uint8_t>& number,
                               std::set<unsigned> speeds = {9600});

// The register of an ordinary shop: firmware 3.02, number 12345678, at 9600 baud.
sim::RegisterConfig PlainRegister();
