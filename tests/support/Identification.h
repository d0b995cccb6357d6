// How a register is identified, as the tests hold the program to it: the requests on the wire,
// each firmware version's table version and the version shown for it, and where each table version
// has the KKM number read. Plain C++: the Windows test programs build it too.
#pragma once

#include <cstdint>
#include <vector>

using Frame = std::vector<std::uint8_t>;

// The probe: one byte read at address 0.
extern const Frame kProbe;
extern const Frame kVersionQuery;
// The KKM number asked for by command (table version 400).
extern const Frame kNumberQuery;

// The request that reads the KKM number for a table version: eight bytes of memory where that
// generation keeps them, or the command for 400.
Frame NumberRead(int tableVersion);

struct FirmwareVersion {
  std::vector<std::uint8_t> answer;  // the data of the version reply
  int tableVersion;                  // what a strict detection (the check's) gives
  bool known;                        // false: no row; a detection that is not strict gives 0
  const char* shown;                 // the version the result text shows
};

// Every firmware answer the tests try, the ones without a row among them.
const std::vector<FirmwareVersion>& FirmwareVersions();
