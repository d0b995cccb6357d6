// What the Windows tests share: the COM port of the scenario's virtual register, the request log
// that register keeps, the line as the system reports it, and reference texts made by the system's
// own code-page conversion.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Deadline.h"
#include "HexText.h"
#include "device/Velbo.h"
#include "serial/MiniCom.h"
#include "Scenario.h"

namespace wintest {

// The port of the running test's register (its scenario's, see scenarios.txt).
std::uint8_t TestCom();
// A port with no device behind it: the NoPeer scenario's.
std::uint8_t FreeCom();
// True when the program runs under Wine rather than on Windows.
bool UnderWine();

// UTF-8 text in the Windows-1251 bytes the system's own conversion gives.
std::string Cp1251(const std::string& utf8);

DCB LineSettings(HANDLE port);
COMMTIMEOUTS LineTimeouts(HANDLE port);
// Waits until the port holds at least `count` bytes nobody has read (a reply come whole).
bool WaitInputQueued(HANDLE port, DWORD count);

// The register's log, one line a request: "00 03 00 34 34 speed=9600 answered=yes". Its path is
// VELBO_SIM_LOG (a Windows path). The register catches its log up every 100 ms or so, so a
// request shows there a little after it was made.
class RequestLog {
 public:
  RequestLog();
  bool Available() const { return !path_.empty(); }
  // The number of lines once no new line has come for a while: every earlier request is in.
  std::size_t Settled() const;
  // The lines after the first `from`, once the log has at least `count` of them and has settled
  // (so that a request too many shows too), or once `wait` has passed.
  std::vector<std::string> Since(
      std::size_t from, std::size_t count,
      std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) const;

 private:
  std::vector<std::string> Lines() const;
  std::size_t LineCount() const;
  std::string path_;
};

// A device object on the register's port, opened, as the connection check makes them.
struct RegisterLine {
  RegisterLine();
  CVelbo device;
  CMiniCom com;
};

}  // namespace wintest
