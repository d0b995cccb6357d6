// CMiniCom: one serial port of the host, owned exclusively, with exact-count reads and writes.
// Line settings, time-outs, purging and line signals pass straight through to its line: the
// system's port, or a line handed to it already open (serial/SerialLine.h).
// Every failure of the system throws EMiniCom with the code of the failed operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "serial/EMiniCom.h"
#include "serial/SerialLine.h"
#include "winapi.h"

// The system's text for an error code ("" when it has none), as the system words it, in UTF-8.
std::string SysErrorText(std::uint32_t code);
// SysErrorText of the calling thread's last error.
std::string LastErrorText();

class CMiniCom {
 public:
  // Sees every byte that crosses the port: tx true for a write, false for a read (also a short
  // one).
  using Monitor = std::function<void(bool tx, const std::uint8_t* bytes, std::uint32_t count)>;

  CMiniCom();
  ~CMiniCom();
  CMiniCom(const CMiniCom&) = delete;
  CMiniCom& operator=(const CMiniCom&) = delete;

  void Open(std::uint8_t port);
  void Open();
  // Opens a device by name as it stands (/dev/ttyUSB0, \\.\COM12); the port number is left alone.
  void OpenName(const std::string& deviceName);
  // Takes a line already open (one served in the same process, a device server's) as its port;
  // the port number is left alone.
  void OpenLine(std::unique_ptr<SerialLine> line);
  // Every line opened from now on passes through `wrap` on its way in, and is closed through what
  // it gives (one that times the line's calls, say).
  using LineWrapper = std::function<std::unique_ptr<SerialLine>(std::unique_ptr<SerialLine>)>;
  void WrapLines(LineWrapper wrap) { m_Wrap = std::move(wrap); }

  void Read(void* buffer, std::uint32_t count);
  void Write(const void* data, std::uint32_t count);
  void GetState(DCB& dcb);
  void SetState(DCB& dcb);
  void GetTimeouts(COMMTIMEOUTS& timeouts);
  void SetTimeouts(COMMTIMEOUTS& timeouts);
  void Purge(std::uint32_t flags);
  void Escape(std::uint32_t func);
  // The line errors since the open or the last call (CE_BREAK, CE_FRAME, ...): false when the
  // driver keeps no count of them (a pseudo-terminal). Never throws: it only informs.
  bool LineErrors(std::uint32_t& errors);

  // The name Open() gives the system for port n: "\\.\COMn", which reaches ports above 9 too.
  static std::string DeviceName(std::uint8_t port);
  // The device the system really opens for a name: /dev/ttyS2 for COM3 on Linux; on Windows the
  // name itself.
  static std::string PathOf(const std::string& deviceName);

  bool IsOpen() const { return m_Line != nullptr; }
  void SetMonitor(Monitor monitor) { m_Monitor = std::move(monitor); }

  HANDLE m_hPort;  // the open line's system handle; INVALID_HANDLE_VALUE for one without
  std::uint8_t m_PortNum;

 private:
  void Close();
  std::unique_ptr<SerialLine> m_Line;  // none while closed
  Monitor m_Monitor;
  LineWrapper m_Wrap;  // none: a line is taken as it is
};
