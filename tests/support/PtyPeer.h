// A bare pseudo-terminal whose master side the test drives by hand: for replies no register
// would send on its own (a size byte of 0, a reply cut at a chosen byte).
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  void Send(const std::vector<std::uint8_t>& bytes);
  // Whatever arrives within `wait` after the first byte, or nothing.
  std::vector<std::uint8_t> Receive(std::chrono::milliseconds wait);
  // The line settings as the terminal itself holds them (shared by every opening of it).
  termios Attributes() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // held so the master never sees a hang-up between openings
  std::string slavePath_;
};
