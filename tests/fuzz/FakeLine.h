// A serial line for the fuzzers: the Win32 serial calls the port layer makes, served from a byte
// string instead of a device. Every read takes the next bytes of the string (fewer when it runs
// out: a time-out); writes go nowhere; set-ups succeed; time never passes in waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FakeLine {
 public:
  FakeLine(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // The device name CreateFileA opens this line by: it carries the line's address, so that the
  // calls below find it without anything kept outside the line itself.
  std::string DeviceName() const;

  // Up to `count` of the bytes not read yet.
  std::size_t Read(std::uint8_t* buffer, std::size_t count);

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t read_ = 0;
};
