/*
 * Turns a finished reply frame into the bytes and pauses that go on the line. Faults in the bytes
 * are made on a copy that becomes a Transmission at the end; those that add bytes or pauses build
 * theirs and return early. The caller's FaultSpec is counted down in place, so it must be the
 * stored one for `times` to carry over between replies.
 */
#include "Faults.h"

#include <algorithm>
#include <cstddef>

#include "Frame.h"

namespace sim {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::uint8_t ValueOr(const FaultSpec& fault, unsigned fallback) {
  return static_cast<std::uint8_t>(
      (fault.value < 0 ? fallback : static_cast<unsigned>(fault.value)) & 0xFFu);
}

// Rebuilds the frame with one header field changed and a checksum that matches it.
std::vector<std::uint8_t> WithField(std::vector<std::uint8_t> frame, std::size_t index,
                                    std::uint8_t value) {
  frame[index] = value;
  // The sum starts at the net number, so only a field at index 2 or later changes it.
  frame.back() = Checksum(frame.data() + 2, frame.data() + frame.size() - 1);
  return frame;
}

Transmission Plain(const std::vector<std::uint8_t>& frame) {
  Transmission out;
  for (std::uint8_t byte : frame) out.Append(byte);
  return out;
}

std::size_t CountOf(const FaultSpec& fault) {
  return static_cast<std::size_t>(std::max(fault.count, 0));
}

microseconds PauseOf(const FaultSpec& fault) { return milliseconds(std::max(fault.ms, 0)); }

}  // namespace

bool FaultActive(const FaultSpec& fault) { return fault.kind != Fault::None && fault.times != 0; }

std::optional<Transmission> ApplyFault(FaultSpec& fault, std::uint8_t requestCommand,
                                       const std::vector<std::uint8_t>& frame) {
  if (!FaultActive(fault)) return Plain(frame);
  // With `times` 1 this reply is still spoiled and the next goes out plain; -1 is never counted
  // down.
  if (fault.times > 0) --fault.times;

  std::vector<std::uint8_t> bytes = frame;
  switch (fault.kind) {
    case Fault::None:
      break;
    case Fault::Silence:
      return std::nullopt;
    case Fault::WrongCommand:
      bytes = WithField(frame, 3, ValueOr(fault, requestCommand));
      break;
    case Fault::BadChecksum:
      bytes.back() = static_cast<std::uint8_t>(bytes.back() + 1u);
      break;
    case Fault::BadStart:
      bytes[0] = ValueOr(fault, 0x01);
      break;
    case Fault::Oversize:
      bytes[1] = ValueOr(fault, 201);
      break;
    case Fault::OtherNet:
      // Net 255 plus one wraps to 0.
      bytes = WithField(frame, 2, ValueOr(fault, frame[2] + 1u));
      break;
    case Fault::Truncate:
      // A count of 0 gives an empty transmission, not nullopt, so the request still counts as
      // answered.
      bytes.resize(std::min(bytes.size(), CountOf(fault)));
      break;
    case Fault::JunkBefore: {
      Transmission out;
      for (std::size_t i = 0; i < CountOf(fault); ++i) out.Append(ValueOr(fault, 0xFF));
      for (std::uint8_t byte : frame) out.Append(byte);
      return out;
    }
    case Fault::Gap: {
      Transmission out = Plain(frame);
      // A count past the last byte leaves the reply as it is.
      if (CountOf(fault) < out.pauseBefore.size())
        out.pauseBefore[CountOf(fault)] += PauseOf(fault);
      return out;
    }
    case Fault::Delay: {
      Transmission out = Plain(frame);
      if (!out.pauseBefore.empty()) out.pauseBefore[0] += PauseOf(fault);
      return out;
    }
    case Fault::Trickle: {
      Transmission out = Plain(frame);
      for (auto& pause : out.pauseBefore) pause += PauseOf(fault);
      return out;
    }
  }
  return Plain(bytes);
}

}  // namespace sim
