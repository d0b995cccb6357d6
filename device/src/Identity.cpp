#include <exception>
#include <new>
#include <utility>

#include "device/Cp1251.h"
#include "device/Velbo.h"

namespace {
constexpr auto kUnknownVersion = CP1251("Неизвестная версия ПО ККМ");
constexpr int kOldestTableVersion = 300;

// Firmware version number → table version; a number without a row has none.
struct VersionRow {
  int firmware;
  int table;
};
constexpr VersionRow kVersionRows[] = {
    {211, 301}, {302, 302}, {303, 303}, {304, 400}, {310, 310}, {312, 310},
};
}  // namespace

int CVelbo::get_version() {
  sendPacket(cmdQueryVersion);
  Packet pack;
  getPacket(pack);
  if (pack.cmd != kkm_querysale)
    throw EVelbo(*this, EVelbo::Reason::OtherCommand,
                 "CVelbo::get_version - pack.cmd !=kkm_querysale");
  if (pack.data.size() < 2)
    throw EVelbo(*this, EVelbo::Reason::ShortVersion, "CVelbo::get_version - pack.data.size()<2");

  m_FirmwareBytes = pack.data;
  int version = 100 * pack.data[0] + pack.data[1];
  // Three bytes tell 3.03 (302 followed by 0) from everything else, which has no version.
  if (pack.data.size() == 3) version = (version == 302 && pack.data[2] == 0) ? 303 : 0;
  return version;
}

int CVelbo::DetectVersion(bool strict) {
  m_VersionQueryError.reset();
  m_Firmware = 0;
  m_FirmwareBytes.clear();
  // The probe: whether anything answers at all. Its failure is the caller's to handle.
  readEprom(epromStart, 1);

  int firmware = 0;
  try {
    firmware = get_version();
  } catch (const std::bad_alloc&) {
    throw;  // exhausted memory is no answer of the register's
  } catch (...) {
    return AssumeOldest(ClassifyCaught());
  }
  m_Firmware = firmware;
  for (const VersionRow& row : kVersionRows)
    if (row.firmware == firmware) return row.table;
  if (!strict) return 0;
  // Strict: an unknown version is an error of its own, logged when it is made; the register is
  // still taken for the oldest kind.
  return AssumeOldest(
      Classify(EVelbo(*this, EVelbo::Reason::NoVersionTable, kUnknownVersion.str())));
}

int CVelbo::AssumeOldest(CaughtError reason) {
  // A register that answers the probe but gives no version it has a table for is of the oldest
  // kind; what the query met is kept for whoever has to tell that this version is an assumption.
  m_VersionQueryError = std::move(reason);
  return kOldestTableVersion;
}

std::vector<std::uint8_t> CVelbo::readEprom(AddrKind kind, std::uint8_t count) {
  const int address = GetAddr(kind);
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>((address >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(address & 0xFF), count};
  sendPacket(cmdReadEprom, request);
  Packet pack;
  getPacket(pack);
  if (pack.cmd != kkm_readeprom)
    throw EVelbo(*this, EVelbo::Reason::OtherCommand, "CVelbo::readEprom, pack.cmd!=readEprom");
  return pack.data;
}

std::string CVelbo::ReadKKMNum() {
  sendPacket(cmdReadKKMNum);
  Packet pac;
  getPacket(pac);
  if (pac.cmd != kkm_kkmnum)
    throw EVelbo(*this, EVelbo::Reason::OtherCommand, "CVelbo::ReadKKMNum(pac.cmd!=kkm_kkmnum)");
  return BytesToString(pac.data);
}

std::string CVelbo::GetKKMNum() {
  if (m_Version > 399) return ReadKKMNum();
  return BytesToString(readEprom(epromKKMNum, 8));
}

std::string CVelbo::BytesToString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
