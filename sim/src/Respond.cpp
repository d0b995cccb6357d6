#include "Respond.h"

#include "Faults.h"
#include "Frame.h"
#include "Responder.h"

namespace sim {

namespace {

constexpr unsigned kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr unsigned kPaceFallbackBaud = 9600;

// A reply as a UART set to another speed makes it out: as many bytes, none a frame's start.
Transmission Garbled(const std::vector<std::uint8_t>& frame) {
  Transmission out;
  for (std::size_t i = 0; i < frame.size(); ++i)
    out.Append(static_cast<std::uint8_t>(0x80u | ((frame[i] * 7u + i) & 0x7Fu)));
  return out;
}

Request ParseRequest(const std::vector<std::uint8_t>& frame) {
  Request request;
  request.net = frame[2];
  request.command = frame[3];
  request.data.assign(frame.begin() + 4, frame.end() - 1);
  return request;
}

}  // namespace

std::optional<Transmission> Respond(RegisterConfig& config, const AssembledFrame& frame,
                                    unsigned speed) {
  const bool noisy = config.noiseSpeeds.count(speed) != 0;
  // At a speed it is not set to, the register sees only garbled bytes.
  if (!frame.checksumOk || (!noisy && config.speeds.count(speed) == 0)) return std::nullopt;
  const Request request = ParseRequest(frame.bytes);
  const std::optional<Reply> reply = Answer(config, request);
  if (!reply) return std::nullopt;
  const std::vector<std::uint8_t> bytes = BuildFrame(config.netNumber, reply->command, reply->data);
  if (noisy) return Garbled(bytes);
  FaultSpec none;
  const auto fault = config.faults.find(request.command);
  return ApplyFault(fault == config.faults.end() ? none : fault->second, request.command, bytes);
}

std::chrono::microseconds ByteTime(unsigned baud) {
  if (baud == 0) baud = kPaceFallbackBaud;
  return std::chrono::microseconds(1000000ull * kBitsPerByte / baud);
}

}  // namespace sim
