// Telnet bytes and decoder events as short text, so the tests' tables read as the wire does:
// "FF FB 00" for bytes, "WILL BINARY", "SB 44: 65 00 00 E1 00", "DROPPED 44 (300)", "NOP".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/TelnetDecoder.h"

std::string EventText(const rfc2217::TelnetEvent& event);

// Bytes from hex text, "FF FB 00" (blanks anywhere).
std::vector<std::uint8_t> Wire(const std::string& hex);

// What a fresh decoder makes of `wire`: the data bytes and the events in the order they came, one
// line each ("data: 01 FF 02" for the data between two events). With `runs`, data is taken in
// the runs DataRun gives, as the client takes it, and only the rest fed byte by byte.
std::vector<std::string> Decode(const std::vector<std::uint8_t>& wire, bool binary,
                                std::size_t limit = rfc2217::TelnetDecoder::kSuboptionLimit,
                                bool runs = false);

// The notes of a line set-up whose server leaves DTR and RTS unanswered.
extern const char kNoDtr[];
extern const char kNoRts[];
