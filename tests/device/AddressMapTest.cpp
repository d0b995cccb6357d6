// The register's memory map, checked by what holds for it rather than cell by cell: the start of
// memory for every version, the versions without a table, the addresses each table holds, the
// kinds a table lacks and the words its error names them by, 303 answering as 302, and what every
// failure leaves behind. Every kind from -1 to 9 is looked up in every version below.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/Velbo.h"

namespace {

// What a lookup gave: the address, or the diagnostic text of the error it raised.
struct Lookup {
  std::optional<int> address;
  std::string error;
};

// GetAddr for `kind` with `version` as the table version; every failure is code 7 with its
// message, and leaves the device as it was.
Lookup Look(int version, int kind) {
  CVelbo device;
  device.m_Version = version;
  try {
    return {device.GetAddr(static_cast<AddrKind>(kind)), ""};
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, EVelbo::kUnknownVersion);
    EXPECT_EQ(e.Msg, ErrMsg[7]);
    EXPECT_EQ(device.m_Version, version) << "the lookup leaves the device as it was";
    return {std::nullopt, e.DbgMsg};
  }
}

const int kKinds[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const int kTableVersions[] = {300, 301, 302, 303, 310};
const int kVersionsWithoutTable[] = {0, 400, 304, 309, 999, -5, 299, 305, 311};

// The tables by their own names, and the addresses each holds; -1: the kind is none of its.
struct Table {
  int version;
  const char* name;
  int kkmNumber;  // kind 0
  int kind2;
  int kind3;
};
const Table kTables[] = {
    {300, "kkm_ver_300", 5652, 2324, 5389},
    {301, "kkm_ver_301", 6748, 5524, 5389},
    {302, "kkm_ver_302", 6749, 5525, 6486},
    {310, "kkm_ver_310", 5720, 2324, -1},
};

std::string Missing(const Table& table, const std::string& word) {
  return std::string("TVelbo7T::GetAddr: ") + table.name + " - unnone " + word;
}

TEST(AddressMap, TheStartOfMemoryIsZeroWhateverTheVersion) {
  for (int version : kTableVersions) EXPECT_EQ(Look(version, epromStart).address, 0) << version;
  for (int version : kVersionsWithoutTable)
    EXPECT_EQ(Look(version, epromStart).address, 0) << version;
}

// The version is looked at before the kind: a kind no table has fails on the version too.
TEST(AddressMap, AVersionWithoutATableHasNoOtherAddress) {
  for (int version : kVersionsWithoutTable)
    for (int kind : kKinds) {
      if (kind == epromStart) continue;
      SCOPED_TRACE(::testing::Message() << "version " << version << " kind " << kind);
      const Lookup found = Look(version, kind);
      EXPECT_FALSE(found.address.has_value());
      EXPECT_EQ(found.error, version == 0 ? "TVelbo7T::GetAddr: unnone version"
                                          : "TVelbo7T::GetAddr: Unnone version");
    }
}

TEST(AddressMap, EachTableHoldsItsAddresses) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    EXPECT_EQ(Look(table.version, epromKKMNum).address, table.kkmNumber);
    EXPECT_EQ(Look(table.version, 2).address, table.kind2);
    if (table.kind3 >= 0) {
      EXPECT_EQ(Look(table.version, 3).address, table.kind3);
    } else {
      EXPECT_EQ(Look(table.version, 3).error, Missing(table, "address"));
    }
    EXPECT_EQ(Look(table.version, 6).address, 0);
    EXPECT_EQ(Look(table.version, 7).address, 192);
  }
}

// The code input and the sale's bar code are kept by the oldest generation only; the other tables
// name the kind they lack.
TEST(AddressMap, OnlyTheOldestTableKeepsTheCodeInputAndTheBarCode) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    const Lookup codeInput = Look(table.version, ramCodeInput);
    const Lookup barCode = Look(table.version, ramSaleBarCode);
    if (table.version == 300) {
      EXPECT_EQ(codeInput.address, 2383);
      EXPECT_EQ(barCode.address, 6829);
    } else {
      EXPECT_EQ(codeInput.error, Missing(table, "ramCodeInput"));
      EXPECT_EQ(barCode.error, Missing(table, "ramSaleBarCode"));
    }
  }
}

TEST(AddressMap, KindOneAndKindsOutsideTheMapAreNoAddressOfAnyTable) {
  for (const Table& table : kTables)
    for (int kind : {1, -1, 9}) {
      SCOPED_TRACE(::testing::Message() << table.name << " kind " << kind);
      const Lookup found = Look(table.version, kind);
      EXPECT_FALSE(found.address.has_value());
      EXPECT_EQ(found.error, Missing(table, "address"));
    }
}

// 303 shares the 302 table, its error texts included.
TEST(AddressMap, Version303AnswersEveryKindAs302) {
  for (int kind : kKinds) {
    SCOPED_TRACE(kind);
    const Lookup of303 = Look(303, kind);
    const Lookup of302 = Look(302, kind);
    EXPECT_EQ(of303.address, of302.address);
    EXPECT_EQ(of303.error, of302.error);
  }
}

// The address goes into a request as two bytes.
TEST(AddressMap, EveryAddressFitsSixteenBits) {
  for (int version : kTableVersions)
    for (int kind : kKinds) {
      const Lookup found = Look(version, kind);
      if (!found.address) continue;
      EXPECT_GE(*found.address, 0) << version << " kind " << kind;
      EXPECT_LT(*found.address, 65536) << version << " kind " << kind;
    }
}

}  // namespace
