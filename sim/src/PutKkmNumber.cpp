// Where each firmware generation keeps the 8-byte KKM number in its memory.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "sim/VirtualRegister.h"

namespace sim {

namespace {

constexpr int kNumberByCommand = 400;  // this generation answers the number by command 0x15

std::size_t KkmNumberAddress(int tableVersion) {
  switch (tableVersion) {
    case 300:
      return 5652;
    case 301:
      return 6748;
    case 302:
    case 303:
      return 6749;
    case 310:
      return 5720;
    default:
      throw std::invalid_argument("no KKM number address for table version " +
                                  std::to_string(tableVersion));
  }
}

}  // namespace

void VirtualRegister::PutKkmNumber(RegisterConfig& config, int tableVersion,
                                   const std::vector<std::uint8_t>& number) {
  if (tableVersion == kNumberByCommand) {
    config.kkmNumber = number;
    return;
  }
  const std::size_t address = KkmNumberAddress(tableVersion);
  if (config.memory.size() < address + number.size())
    config.memory.resize(address + number.size(), 0);
  for (std::size_t i = 0; i < number.size(); ++i) config.memory[address + i] = number[i];
}

}  // namespace sim
