// Bytes as hex text for expectations and failure messages. Plain C++: the Windows test programs
// build it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "00 05 00 B4": the form the trace, the register's request log and the tests' frames share.
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string Hex(const std::string& bytes);

// "0x10CA0044": a 32-bit value, such as a window style.
std::string Hex32(std::uint32_t value);
