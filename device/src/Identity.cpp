#include "device/Cp1251.h"
#include "device/Velbo.h"

namespace {
constexpr auto kUnknownVersion = CP1251("Неизвестная версия ПО ККМ");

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
    throw EVelbo(*this, 2, "CVelbo::get_version - pack.cmd !=kkm_querysale");
  if (pack.data.size() < 2) throw EVelbo(*this, 2, "CVelbo::get_version - pack.data.size()<2");

  int version = 100 * pack.data[0] + pack.data[1];
  // Three bytes tell 3.03 (302 followed by 0) from everything else, which has no version.
  if (pack.data.size() == 3) version = (version == 302 && pack.data[2] == 0) ? 303 : 0;
  return version;
}

int CVelbo::DetectVersion(bool strict) {
  // The probe: whether anything answers at all. Its failure is the caller's to handle.
  m_VersionQueryError = nullptr;
  readEprom(epromStart, 1);
  try {
    const int firmware = get_version();
    for (const VersionRow& row : kVersionRows)
      if (row.firmware == firmware) return row.table;
    if (!strict) return 0;
    throw EVelbo(*this, 7, kUnknownVersion.str());
  } catch (...) {
    // A register that answers the probe but not the version query is of the oldest kind; what the
    // query met is kept for whoever has to tell that this version is an assumption.
    m_VersionQueryError = std::current_exception();
    return 300;
  }
}

std::vector<std::uint8_t> CVelbo::readEprom(AddrKind kind, std::uint8_t count) {
  const int address = GetAddr(kind);
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>((address >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(address & 0xFF), count};
  sendPacket(cmdReadEprom, request);
  Packet pack;
  getPacket(pack);
  if (pack.cmd != kkm_readeprom) throw EVelbo(*this, 2, "CVelbo::readEprom, pack.cmd!=readEprom");
  return pack.data;
}

std::string CVelbo::ReadKKMNum() {
  sendPacket(cmdReadKKMNum);
  Packet pac;
  getPacket(pac);
  if (pac.cmd != kkm_kkmnum) throw EVelbo(*this, 2, "CVelbo::ReadKKMNum(pac.cmd!=kkm_kkmnum)");
  return BytesToString(pac.data);
}

std::string CVelbo::GetKKMNum() {
  if (m_Version > 399) return ReadKKMNum();
  return BytesToString(readEprom(epromKKMNum, 8));
}

std::string CVelbo::BytesToString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
