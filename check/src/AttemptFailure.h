// Why an attempt at one line speed failed, told from the error it raised and what the line saw.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "check/LinkCheck.h"
#include "device/CaughtError.h"

// What crossed the line since the last request went out; fed by the port's monitor.
class RequestWatch {
 public:
  void Seen(bool tx, std::uint32_t count);
  std::uint32_t BytesSinceRequest() const { return received_; }
  std::chrono::milliseconds SinceRequest() const;

 private:
  std::chrono::steady_clock::time_point requestSent_ = std::chrono::steady_clock::now();
  std::uint32_t received_ = 0;
};

// A caught error in words a technician can act on, with what the line saw when it was caught.
LinkAttempt Describe(const CaughtError& error, int baud, const RequestWatch& line);

// Tells the trace about an error the check is about to drop; never throws.
void Report(LinkCheckTrace* trace, const CaughtError& error) noexcept;

// The system's text for an error number, without its line end.
std::string SystemMessage(std::uint32_t error);
