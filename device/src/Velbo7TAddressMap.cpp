#include "device/Velbo7TAddressMap.h"

#include "device/Velbo.h"

namespace {

// One cell of a table: an address, or the word that names what the generation lacks.
struct Cell {
  int address;
  const char* missing;
};
constexpr Cell At(int address) { return {address, nullptr}; }
constexpr Cell None(const char* what) { return {0, what}; }

struct Table {
  const char* name;
  int firstVersion;
  int lastVersion;
  Cell cells[8];  // kinds 0..7; kind 8 is address 0 everywhere
};

// One generation a row, as the tables are read.
// clang-format off
constexpr Table kTables[] = {
    {"kkm_ver_300", 300, 300,
     {At(5652), None("address"), At(2324), At(5389), At(2383), At(6829), At(0), At(192)}},
    {"kkm_ver_301", 301, 301,
     {At(6748), None("address"), At(5524), At(5389), None("ramCodeInput"), None("ramSaleBarCode"),
      At(0), At(192)}},
    {"kkm_ver_302", 302, 303,
     {At(6749), None("address"), At(5525), At(6486), None("ramCodeInput"), None("ramSaleBarCode"),
      At(0), At(192)}},
    {"kkm_ver_310", 310, 310,
     {At(5720), None("address"), At(2324), None("address"), None("ramCodeInput"),
      None("ramSaleBarCode"), At(0), At(192)}},
};
// clang-format on

constexpr const char* kPrefix = "TVelbo7T::GetAddr: ";
// "unnone" (and "Unnone" for a version no table covers) is the protocol's own word in these texts.

TVelbo7T::Lookup Missing(const char* table, const char* what) {
  return {0, std::string(kPrefix) + table + " - unnone " + what};
}

}  // namespace

TVelbo7T::Lookup TVelbo7T::GetAddr(int tableVersion, AddrKind kind) {
  if (kind == epromStart) return {0, {}};
  if (tableVersion == 0) return {0, std::string(kPrefix) + "unnone version"};
  for (const Table& table : kTables) {
    if (tableVersion < table.firstVersion || tableVersion > table.lastVersion) continue;
    if (kind < 0 || kind > 7) return Missing(table.name, "address");
    const Cell& cell = table.cells[kind];
    if (cell.missing) return Missing(table.name, cell.missing);
    return {cell.address, {}};
  }
  return {0, std::string(kPrefix) + "Unnone version"};
}

int CVelbo::GetAddr(AddrKind kind) {
  TVelbo7T::Lookup found = TVelbo7T::GetAddr(m_Version, kind);
  if (!found.error.empty()) throw EVelbo(*this, EVelbo::Reason::NoAddress, found.error);
  return found.address;
}
