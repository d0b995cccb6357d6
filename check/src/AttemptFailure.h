// Why an attempt at one line speed failed, told from the error it raised and what the line saw.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "check/LinkCheck.h"
#include "device/CaughtError.h"

// What crossed the line since the last request went out; fed by the port's monitor.
class RequestWatch {
 public:
  void Seen(bool tx, const std::uint8_t* bytes, std::uint32_t count);
  std::uint32_t BytesSinceRequest() const { return received_; }
  std::chrono::milliseconds SinceRequest() const;
  // What came back is the request itself, byte for byte as far as it came (two bytes at least:
  // a frame's start and size, which no reply to these requests shares with its request).
  bool Echoed() const;
  // The first byte that came back is a frame's start.
  bool FrameStarted() const;

 private:
  std::chrono::steady_clock::time_point requestSent_ = std::chrono::steady_clock::now();
  std::uint32_t received_ = 0;
  bool sending_ = false;
  // The request and the first bytes that came back: as much as a request is long.
  std::vector<std::uint8_t> request_;
  std::vector<std::uint8_t> reply_;
};

// A caught error in words a technician can act on, with what the line saw when it was caught.
LinkAttempt Describe(const CaughtError& error, int baud, const RequestWatch& line);

// Adds the line errors the driver counted during an attempt to its finding: bytes spoilt on the
// line (a break, framing or parity errors) are noise, whatever shape they took.
void AddLineErrors(AttemptFinding& finding, std::uint32_t lineErrors);

// Tells the trace about an error the check is about to drop; never throws.
void Report(LinkCheckTrace* trace, const CaughtError& error) noexcept;

// The system's text for an error number, without its line end.
std::string SystemMessage(std::uint32_t error);
