// Timing helpers for the read and write tests: a peer that answers later from a
// thread of its own, as the register does while the port is waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Deadline.h"
#include "PtyLine.h"

// Sends `bytes` on the line after `delay`, and notes when they went out.
class LatePeer {
 public:
  LatePeer(const PtyLine& line, std::chrono::milliseconds delay, std::vector<std::uint8_t> bytes)
      : thread_([this, &line, delay, bytes] {
          std::this_thread::sleep_for(delay);
          line.Send(bytes);
          sentAt_ = Clock::now();
        }) {}
  ~LatePeer() { Join(); }
  LatePeer(const LatePeer&) = delete;
  LatePeer& operator=(const LatePeer&) = delete;

  // When the bytes went out; waits for the peer to have sent them.
  Clock::time_point SentAt() {
    Join();
    return sentAt_;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  Clock::time_point sentAt_{};
  std::thread thread_;
};
