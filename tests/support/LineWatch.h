// A terminal seen from outside the port code: its settings, its exclusive flag and its lock, for
// the tests of what a port leaves behind.
#pragma once

#include <termios.h>

#include <string>

// A descriptor of its own on a terminal (it holds the terminal open while it lives).
class LineWatch {
 public:
  explicit LineWatch(const std::string& path);
  ~LineWatch();
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  termios Settings() const;
  // The terminal's exclusive-use flag as the kernel keeps it (1 or 0), -1 when it cannot be read.
  int Exclusive() const;
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The settings a port restores, compared field by field (the speed as set, every control char).
bool SameSettings(const termios& a, const termios& b);
// Whether another open description could take the device's flock now.
bool LockFree(const std::string& path);
