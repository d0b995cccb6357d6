// The program side of the line, in plain termios: opens the register's terminal as any serial
// client would, sets the line up, writes request bytes and reads with deadlines.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Deadline.h"
#include "HexText.h"

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A byte and when it was read.
struct Arrival {
  std::uint8_t byte;
  Clock::time_point at;
};

class SimClient {
 public:
  // Opens the terminal raw at the given speed.
  explicit SimClient(const std::string& path, speed_t speed = B9600);
  ~SimClient();
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  void SetSpeed(speed_t speed);
  void Send(const Bytes& bytes);
  // Every byte that arrives until the line has been quiet for `quiet` (or `limit` has passed).
  Bytes ReadUntilQuiet(milliseconds quiet = milliseconds(150),
                       milliseconds limit = milliseconds(3000));
  // Up to `count` bytes, each stamped with its arrival, until `limit` passes.
  std::vector<Arrival> ReadTimed(std::size_t count, milliseconds limit = milliseconds(3000));
  // Sends a request and collects the reply.
  Bytes Exchange(const Bytes& request);

 private:
  int fd_ = -1;
};
