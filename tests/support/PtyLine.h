// A pseudo-terminal standing in for the register's end of the cable. Its slave side is left as a
// fresh device would be (cooked, echoing), so the port code must set it up itself; the test holds
// the master side and plays the peer. A second descriptor on the slave shows what the line holds.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PtyLine {
 public:
  PtyLine();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  const std::string& Path() const { return path_; }
  // The settings the line really has now.
  termios Settings() const;
  // Changes the line's settings from outside the port code.
  void Apply(const termios& tio) const;

  void Send(const std::vector<std::uint8_t>& bytes) const;
  // Everything that arrives until `quiet` passes without a byte.
  std::vector<std::uint8_t> Receive(std::chrono::milliseconds quiet) const;
  // What arrives first, waited for up to `limit` (a program still starting), and all that follows
  // it until `quiet` passes without a byte: a request whole. Empty when nothing came in time.
  std::vector<std::uint8_t> ReceiveFirst(std::chrono::milliseconds limit,
                                         std::chrono::milliseconds quiet) const;
  // Waits until the slave side has input queued for its reader.
  bool WaitInputQueued(std::chrono::milliseconds limit) const;
  // How many bytes the slave side has queued for its reader now.
  std::size_t InputQueued() const;
  // Waits until the slave side has `count` bytes queued for its reader: false when it has not at
  // `limit`.
  bool WaitInputQueued(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits until the slave's reader has taken everything sent to it: false when bytes are still
  // queued at `limit`.
  bool WaitInputTaken(std::chrono::milliseconds limit) const;
  // Closes the master side: the line is hung up for whoever holds the slave.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};
