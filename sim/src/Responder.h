// What the register answers to a request when nothing goes wrong on the line.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Frame.h"
#include "sim/VirtualRegister.h"

namespace sim {

constexpr std::uint8_t kReadMemory = 0x04;
constexpr std::uint8_t kReadMemoryReply = 0x84;
constexpr std::uint8_t kQueryVersion = 0x34;
constexpr std::uint8_t kQueryVersionReply = 0xB4;
constexpr std::uint8_t kReadKkmNumber = 0x15;
constexpr std::uint8_t kReadKkmNumberReply = 0x95;

struct Reply {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
};

// Nothing for a command the register does not know or a memory read it cannot parse.
std::optional<Reply> Answer(const RegisterConfig& config, const Request& request);

}  // namespace sim
