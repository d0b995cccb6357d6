/*
 * Gives the Windows tests their port numbers, readings of a port's state and the requests the
 * register logged. TestCom and RegisterLine take the port from the running test's scenario, so
 * they belong inside a test. RequestLog holds only a path and reads the file afresh for each
 * question; a count from Settled() can serve Since() as its starting point.
 */
#include "TestPort.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace wintest {
std::uint8_t TestCom() { return static_cast<std::uint8_t>(ThisScenario().port); }
std::uint8_t FreeCom() { return static_cast<std::uint8_t>(ScenarioNamed("NoPeer").port); }

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Cp1251(const std::string& utf8) {
  const int n = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  // UTF-8 never has fewer bytes than UTF-16 units, so n units are room enough; invalid UTF-8
  // converts to 0 units and ends as an empty string.
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, wide.data(), n)));
  const int w = static_cast<int>(wide.size());
  std::string out(static_cast<std::size_t>(w), '\0');
  out.resize(static_cast<std::size_t>(
      WideCharToMultiByte(1251, 0, wide.data(), w, out.data(), w, nullptr, nullptr)));
  return out;
}

DCB LineSettings(HANDLE port) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // A zero DCBlength tells the caller that the settings could not be read.
  if (!GetCommState(port, &dcb)) dcb.DCBlength = 0;
  return dcb;
}

COMMTIMEOUTS LineTimeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{};
  GetCommTimeouts(port, &timeouts);
  return timeouts;
}

bool WaitInputQueued(HANDLE port, DWORD count) {
  return WaitUntil(
      [&] {
        DWORD errors = 0;
        COMSTAT status{};
        // ClearCommError reports the queue's length without taking bytes out of it, so a later
        // read still gets them.
        return ClearCommError(port, &errors, &status) && status.cbInQue >= count;
      },
      kSlack);
}

RequestLog::RequestLog() {
  if (const char* path = std::getenv("VELBO_SIM_LOG")) path_ = path;
}

std::vector<std::string> RequestLog::Lines() const {
  std::vector<std::string> lines;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::size_t RequestLog::LineCount() const {
  std::ifstream in(path_);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) ++count;
  return count;
}

std::size_t RequestLog::Settled() const {
  using std::chrono::milliseconds;
  const milliseconds quiet(300);
  const Deadline deadline(std::chrono::seconds(3));
  std::size_t count = LineCount();
  auto since = Clock::now();
  // Each change of the count starts the 300 ms afresh: a line noticed at 200 ms puts the end at
  // 500 ms or later. The 3 s deadline stops the wait on a log that keeps growing.
  while (Clock::now() - since < quiet && !deadline.Passed()) {
    std::this_thread::sleep_for(milliseconds(25));
    const std::size_t now = LineCount();
    if (now != count) {
      count = now;
      since = Clock::now();
    }
  }
  return count;
}

std::vector<std::string> RequestLog::Since(std::size_t from, std::size_t count,
                                           std::chrono::milliseconds wait) const {
  // The result is not looked at: after a time-out the caller gets the lines there are, perhaps
  // fewer than `count`.
  WaitUntil([&] { return LineCount() >= from + count; }, wait, std::chrono::milliseconds(20));
  Settled();
  std::vector<std::string> lines = Lines();
  // With `from` 5 and only 3 lines, min drops those 3 and the result is empty.
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
  return lines;
}

RegisterLine::RegisterLine() {
  device.SetPort(&com);
  com.Open(TestCom());
}

}  // namespace wintest
