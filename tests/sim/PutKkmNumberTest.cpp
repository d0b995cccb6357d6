// Where each firmware generation's KKM number goes in the register's memory image.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SimClient.h"
#include "sim/VirtualRegister.h"

namespace {

// Checks PutKkmNumber on plain RegisterConfig values: five table versions put the eight bytes into
// the memory image, 400 sets kkmNumber instead, and values without a place throw with the image
// left empty. The parameterised test then starts a register on the result and reads the number
// back through a SimClient, so the address is checked over the line too. The number differs from
// the configuration's initial 12345678, which shows which of the two was changed.
const Bytes kNumber{'4', '0', '0', '0', '0', '0', '0', '7'};

struct Place {
  int tableVersion;
  std::size_t address;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.tableVersion; }

class KkmNumberPlace : public ::testing::TestWithParam<Place> {};

TEST_P(KkmNumberPlace, LandsAtTheGenerationsAddress) {
  const Place& p = GetParam();
  sim::RegisterConfig config;
  sim::VirtualRegister::PutKkmNumber(config, p.tableVersion, kNumber);
  // The image starts empty and must end at the number's last byte: for table version 300 that is
  // 5652 + 8 = 5660 bytes.
  ASSERT_EQ(config.memory.size(), p.address + kNumber.size()) << "memory grows just enough";
  EXPECT_EQ(
      Bytes(config.memory.begin() + static_cast<std::ptrdiff_t>(p.address), config.memory.end()),
      kNumber);
  EXPECT_EQ(
      Bytes(config.memory.begin(), config.memory.begin() + static_cast<std::ptrdiff_t>(p.address)),
      Bytes(p.address, 0));
  EXPECT_EQ(config.kkmNumber, (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}))
      << "0x15 keeps its own";

  // And a client reading 8 bytes there gets it.
  sim::VirtualRegister reg(config);
  SimClient client(reg.SlavePath());
  const auto hi = static_cast<std::uint8_t>(p.address >> 8);
  const auto lo = static_cast<std::uint8_t>(p.address & 0xFF);
  // For address 6749 = 0x1A5D the request carries 0x1A and 0x5D, and its checksum is 0x04 + 0x1A +
  // 0x5D + 0x08 = 0x83. The cast keeps the low byte of the sum.
  const Bytes reply = client.Exchange(
      {0x00, 0x06, 0x00, 0x04, hi, lo, 0x08, static_cast<std::uint8_t>(0x04 + hi + lo + 0x08)});
  // Four bytes precede the data and a checksum follows, 4 + 8 + 1 = 13; the offsets below rely on
  // this size.
  ASSERT_EQ(reply.size(), 13u) << Hex(reply);
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 1), kNumber);
}

INSTANTIATE_TEST_SUITE_P(Generations, KkmNumberPlace,
                         ::testing::Values(Place{300, 5652}, Place{301, 6748}, Place{302, 6749},
                                           Place{303, 6749}, Place{310, 5720}),
                         [](const auto& tc) { return std::to_string(tc.param.tableVersion); });

TEST(PutKkmNumber, KeepsTheRestOfALargerImage) {
  sim::RegisterConfig config;
  config.memory.assign(8000, 0xAA);
  sim::VirtualRegister::PutKkmNumber(config, 302, kNumber);
  ASSERT_EQ(config.memory.size(), 8000u);
  EXPECT_EQ(config.memory[6748], 0xAA);
  EXPECT_EQ(Bytes(config.memory.begin() + 6749, config.memory.begin() + 6757), kNumber);
  EXPECT_EQ(config.memory[6757], 0xAA);
}

TEST(PutKkmNumber, Generation400IsAnsweredByCommand) {
  sim::RegisterConfig config;
  sim::VirtualRegister::PutKkmNumber(config, 400, kNumber);
  EXPECT_TRUE(config.memory.empty());
  EXPECT_EQ(config.kkmNumber, kNumber);
}

TEST(PutKkmNumber, RefusesAGenerationWithoutAPlace) {
  // 304 and 311 each follow a known version directly, so a lookup that settled for the nearest one
  // would fail here.
  for (int tableVersion : {0, 304, 311, 999, -1}) {
    sim::RegisterConfig config;
    EXPECT_THROW(sim::VirtualRegister::PutKkmNumber(config, tableVersion, kNumber),
                 std::invalid_argument)
        << tableVersion;
    EXPECT_TRUE(config.memory.empty());
  }
}

}  // namespace
