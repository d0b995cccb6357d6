/*
 * Builds reply frames around a command and its data, with the checksum taken over everything after
 * the size byte.
 */
#include "Frame.h"

namespace sim {

std::uint8_t Checksum(const std::uint8_t* begin, const std::uint8_t* end) {
  unsigned sum = 0;
  for (const std::uint8_t* p = begin; p != end; ++p) sum += *p;
  return static_cast<std::uint8_t>(sum & 0xFFu);
}

std::vector<std::uint8_t> BuildFrame(std::uint8_t net, std::uint8_t command,
                                     const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> frame;
  frame.reserve(data.size() + 5);
  frame.push_back(kFrameStart);
  frame.push_back(static_cast<std::uint8_t>((data.size() + 3) & 0xFFu));
  frame.push_back(net);
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  // Summed from index 2, past start and size: net 0, command 0x34 and no data give 00 03 00 34 34.
  frame.push_back(Checksum(frame.data() + 2, frame.data() + frame.size()));
  return frame;
}

}  // namespace sim
