// The register's memory map: every kind in every generation, with the address or the exact error.
#include <gtest/gtest.h>

#include "device/Velbo.h"

namespace {

struct Row {
  int version;
  int kind;
  int address;        // when error is empty
  const char* error;  // diagnostic text of the EVelbo (code 7), or "" when found
};

constexpr const char* kUnnone = "TVelbo7T::GetAddr: unnone version";
constexpr const char* kUnknown = "TVelbo7T::GetAddr: Unnone version";
constexpr const char* k300Addr = "TVelbo7T::GetAddr: kkm_ver_300 - unnone address";
constexpr const char* k301Addr = "TVelbo7T::GetAddr: kkm_ver_301 - unnone address";
constexpr const char* k301Code = "TVelbo7T::GetAddr: kkm_ver_301 - unnone ramCodeInput";
constexpr const char* k301Bar = "TVelbo7T::GetAddr: kkm_ver_301 - unnone ramSaleBarCode";
constexpr const char* k302Addr = "TVelbo7T::GetAddr: kkm_ver_302 - unnone address";
constexpr const char* k302Code = "TVelbo7T::GetAddr: kkm_ver_302 - unnone ramCodeInput";
constexpr const char* k302Bar = "TVelbo7T::GetAddr: kkm_ver_302 - unnone ramSaleBarCode";
constexpr const char* k310Addr = "TVelbo7T::GetAddr: kkm_ver_310 - unnone address";
constexpr const char* k310Code = "TVelbo7T::GetAddr: kkm_ver_310 - unnone ramCodeInput";
constexpr const char* k310Bar = "TVelbo7T::GetAddr: kkm_ver_310 - unnone ramSaleBarCode";

std::vector<Row> Rows() {
  std::vector<Row> rows;
  // kinds -1..9 for each generation with a table
  const int kinds[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Gen {
    int version;
    Row cells[11];
  };
  // One generation a row, as the tables are read.
  // clang-format off
  const Gen gens[] = {
      {300,
       {{0, -1, 0, k300Addr}, {0, 0, 5652, ""}, {0, 1, 0, k300Addr}, {0, 2, 2324, ""},
        {0, 3, 5389, ""}, {0, 4, 2383, ""}, {0, 5, 6829, ""}, {0, 6, 0, ""}, {0, 7, 192, ""},
        {0, 8, 0, ""}, {0, 9, 0, k300Addr}}},
      {301,
       {{0, -1, 0, k301Addr}, {0, 0, 6748, ""}, {0, 1, 0, k301Addr}, {0, 2, 5524, ""},
        {0, 3, 5389, ""}, {0, 4, 0, k301Code}, {0, 5, 0, k301Bar}, {0, 6, 0, ""}, {0, 7, 192, ""},
        {0, 8, 0, ""}, {0, 9, 0, k301Addr}}},
      {302,
       {{0, -1, 0, k302Addr}, {0, 0, 6749, ""}, {0, 1, 0, k302Addr}, {0, 2, 5525, ""},
        {0, 3, 6486, ""}, {0, 4, 0, k302Code}, {0, 5, 0, k302Bar}, {0, 6, 0, ""}, {0, 7, 192, ""},
        {0, 8, 0, ""}, {0, 9, 0, k302Addr}}},
      {303,  // shares the 302 table, error texts included
       {{0, -1, 0, k302Addr}, {0, 0, 6749, ""}, {0, 1, 0, k302Addr}, {0, 2, 5525, ""},
        {0, 3, 6486, ""}, {0, 4, 0, k302Code}, {0, 5, 0, k302Bar}, {0, 6, 0, ""}, {0, 7, 192, ""},
        {0, 8, 0, ""}, {0, 9, 0, k302Addr}}},
      {310,
       {{0, -1, 0, k310Addr}, {0, 0, 5720, ""}, {0, 1, 0, k310Addr}, {0, 2, 2324, ""},
        {0, 3, 0, k310Addr}, {0, 4, 0, k310Code}, {0, 5, 0, k310Bar}, {0, 6, 0, ""}, {0, 7, 192, ""},
        {0, 8, 0, ""}, {0, 9, 0, k310Addr}}},
  };
  // clang-format on
  for (const Gen& g : gens)
    for (Row r : g.cells) {
      r.version = g.version;
      rows.push_back(r);
    }
  // Generations without a table: only kind 8 has an address (0), and the version is looked at
  // before the kind, so kind 9 fails on the version too.
  for (int version : {0, 400, 304, 999, -5, 299, 305, 311})
    for (int kind : kinds)
      rows.push_back({version, kind, 0, kind == 8 ? "" : (version == 0 ? kUnnone : kUnknown)});
  return rows;
}

TEST(AddressMap, EveryKindInEveryTableVersion) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(::testing::Message() << "version " << row.version << " kind " << row.kind);
    CVelbo device;
    device.m_Version = row.version;
    if (*row.error == '\0') {
      EXPECT_EQ(device.GetAddr(static_cast<AddrKind>(row.kind)), row.address);
      continue;
    }
    try {
      device.GetAddr(static_cast<AddrKind>(row.kind));
      ADD_FAILURE() << "no error";
    } catch (const EVelbo& e) {
      EXPECT_EQ(e.Code, EVelbo::kUnknownVersion);
      EXPECT_EQ(e.DbgMsg, row.error);
      EXPECT_EQ(e.Msg, ErrMsg[7]);
    }
    EXPECT_EQ(device.m_Version, row.version) << "the lookup leaves the device as it was";
  }
}

}  // namespace
