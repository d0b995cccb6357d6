/*
 * Chooses the command and data of the reply to a parsed request; framing and faults come later, in
 * Respond. Only a memory read looks at the request's data, and a command it does not know gets no
 * reply.
 */
#include "Responder.h"

#include <algorithm>
#include <cstddef>

namespace sim {

namespace {

std::optional<Reply> ReadMemory(const RegisterConfig& config,
                                const std::vector<std::uint8_t>& data) {
  // Address high byte, address low byte, count: anything else goes unanswered.
  if (data.size() != 3) return std::nullopt;
  // High byte first: 0x16, 0x14 is address 5652.
  const std::size_t address = (std::size_t{data[0]} << 8) | data[1];
  const std::size_t count = config.memoryReplyLength
                                ? static_cast<std::size_t>(std::max(*config.memoryReplyLength, 0))
                                : data[2];
  Reply reply{kReadMemoryReply, std::vector<std::uint8_t>(count, 0)};
  for (std::size_t i = 0; i < count; ++i) {
    // Addresses past the end of the image keep the 0 they were filled with.
    if (address + i < config.memory.size()) reply.data[i] = config.memory[address + i];
  }
  return reply;
}

}  // namespace

std::optional<Reply> Answer(const RegisterConfig& config, const Request& request) {
  switch (request.command) {
    case kQueryVersion:
      return Reply{kQueryVersionReply, config.version};
    case kReadKkmNumber:
      return Reply{kReadKkmNumberReply, config.kkmNumber};
    case kReadMemory:
      return ReadMemory(config, request.data);
    default:
      return std::nullopt;
  }
}

}  // namespace sim
