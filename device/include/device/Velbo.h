// CVelbo: one Velbo-7T register on one serial line. Framed request/reply exchange, identity reads
// (firmware version, KKM number) and the event log of protocol errors.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "device/AddrKind.h"
#include "device/CaughtError.h"
#include "device/EVelbo.h"

class CMiniCom;

// One reply: its command code and its data bytes (without net number, command and checksum).
struct Packet {
  int cmd = 0;
  std::vector<std::uint8_t> data;
};

// Watches the device's line set-ups; frames are seen on the port itself (CMiniCom::SetMonitor).
class CVelboObserver {
 public:
  virtual ~CVelboObserver() = default;
  virtual void OnSetupPort(int baud) = 0;
};

// Takes the event log's lines in place of m_LogFile, for an owner that keeps the file itself.
// Devices on several threads may share one: each sink sees to it that lines stay whole.
class CVelboLogSink {
 public:
  virtual ~CVelboLogSink() = default;
  // One whole line, its line feed included; may be called from any thread; must not throw.
  virtual void Append(const std::string& line) = 0;
};

class CVelbo {
 public:
  // Reply codes and request commands of the register; kkm_querysale is the protocol's own name for
  // the version reply.
  static constexpr std::uint8_t kkm_querysale = 0xB4;  // reply to 0x34, the firmware version
  static constexpr std::uint8_t kkm_kkmnum = 0x95;     // reply to 0x15, the KKM number
  static constexpr std::uint8_t kkm_readeprom = 0x84;  // reply to 0x04, a memory read
  static constexpr std::uint8_t cmdQueryVersion = 0x34;
  static constexpr std::uint8_t cmdReadKKMNum = 0x15;
  static constexpr std::uint8_t cmdReadEprom = 0x04;

  CVelbo();
  ~CVelbo();

  // Event log: appends one time-stamped line to m_LogFile (or hands it to m_pLogSink) when m_bLog
  // is on; throws nothing but std::bad_alloc.
  void Log(std::string text);

  // The operations' mixed spellings (sendPacket, get_version, readEprom, GetAddr) are the
  // protocol's own names.
  void SetPort(CMiniCom* port);
  void SetupPort(int baud);
  void sendPacket(std::uint8_t cmd, std::vector<std::uint8_t>& payload);
  void sendPacket(std::uint8_t cmd);
  void getPacket(Packet& pack);

  int get_version();
  // The table version of whatever answers the probe. A failed version query gives 300, the oldest
  // kind, its error kept in m_VersionQueryError; so does a version without a table row when
  // `strict`, which without it gives 0.
  int DetectVersion(bool strict);
  std::vector<std::uint8_t> readEprom(AddrKind kind, std::uint8_t count);
  std::string ReadKKMNum();
  std::string GetKKMNum();
  static std::string BytesToString(const std::vector<std::uint8_t>& bytes);

  int GetAddr(AddrKind kind);

  int m_Version;
  int m_Firmware = 0;  // the version number the last DetectVersion was given; 0 when none
  std::vector<std::uint8_t> m_FirmwareBytes;  // the bytes that number was read from
  bool m_bLog;
  std::string m_LogFile;
  std::uint8_t m_NetNum;
  CMiniCom* m_pCom;
  bool m_bNoIO;  // the protocol's own name (no I/O): true leaves the port alone
  CVelboObserver* m_pObserver = nullptr;  // not owned; may be null
  CVelboLogSink* m_pLogSink = nullptr;    // not owned; null: Log appends to m_LogFile
  // What the last DetectVersion absorbed when it took table version 300 for a register that
  // answered the probe: the version query's error, or the unknown version's. Empty otherwise.
  std::optional<CaughtError> m_VersionQueryError;

 private:
  // Table version 300, with the reason it is only assumed kept in m_VersionQueryError.
  int AssumeOldest(CaughtError reason);
};
