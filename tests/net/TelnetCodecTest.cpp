// The Telnet layer on its own: what goes on the wire for data, negotiations and suboptions, and
// what the decoder makes of any byte sequence, one table of cases each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexText.h"
#include "TelnetText.h"
#include "net/TelnetCodes.h"
#include "net/TelnetEncoder.h"

namespace {

using namespace rfc2217;

struct EncodeCase {
  const char* name;
  std::vector<std::uint8_t> data;
  bool binary;
  const char* wire;
};

TEST(TelnetEncoder, DataOnTheWire) {
  const EncodeCase cases[] = {
      {"plain bytes pass", {0x01, 0x02, 0x7F, 0x80}, true, "01 02 7F 80"},
      {"0xFF doubled", {0xFF}, true, "FF FF"},
      {"0xFF doubled each time", {0xFF, 0xFF, 0x00, 0xFF}, true, "FF FF FF FF 00 FF FF"},
      {"CR as it is in BINARY mode", {0x0D, 0x00, 0x0D, 0x0A}, true, "0D 00 0D 0A"},
      {"CR followed by NUL outside BINARY", {0x0D, 0x41}, false, "0D 00 41"},
      {"CR LF outside BINARY keeps its NUL too", {0x0D, 0x0A}, false, "0D 00 0A"},
      {"nothing", {}, true, ""},
  };
  for (const EncodeCase& c : cases) EXPECT_EQ(Hex(EncodeData(c.data, c.binary)), c.wire) << c.name;
}

TEST(TelnetEncoder, CommandsAndSuboptions) {
  EXPECT_EQ(Hex(EncodeNegotiation(telnet::kWill, option::kComPort)), "FF FB 2C");
  EXPECT_EQ(Hex(EncodeNegotiation(telnet::kDont, option::kEcho)), "FF FE 01");
  EXPECT_EQ(Hex(EncodeSuboption(44, {0x01, 0x00, 0x00, 0xE1, 0x00})),
            "FF FA 2C 01 00 00 E1 00 FF F0");
  // A 0xFF in a suboption's value is doubled as in data, so IAC SE cannot appear inside it.
  EXPECT_EQ(Hex(EncodeSuboption(44, {0x01, 0x00, 0x00, 0x00, 0xFF})),
            "FF FA 2C 01 00 00 00 FF FF FF F0");
  EXPECT_EQ(Hex(EncodeSuboption(44, {0xFF, 0xF0})), "FF FA 2C FF FF F0 FF F0");
}

struct DecodeCase {
  const char* name;
  const char* wire;
  bool binary;
  std::vector<std::string> lines;
};

TEST(TelnetDecoder, EveryKindOfInput) {
  const DecodeCase cases[] = {
      {"plain data", "01 02 03", true, {"data: 01 02 03"}},
      {"IAC IAC is one 0xFF", "01 FF FF 02", true, {"data: 01 FF 02"}},
      {"four IACs are two 0xFF", "FF FF FF FF", true, {"data: FF FF"}},
      {"negotiation between data", "41 FF FB 00 42", true, {"data: 41", "WILL BINARY", "data: 42"}},
      {"ser2net's opening",
       "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C",
       false,
       {"WILL SUPPRESS-GO-AHEAD", "DO SUPPRESS-GO-AHEAD", "WILL ECHO", "DONT ECHO", "DO BINARY",
        "WILL BINARY", "DO COM-PORT-OPTION"}},
      {"a COM-PORT answer", "FF FA 2C 65 00 00 E1 00 FF F0", true, {"SB 44: 65 00 00 E1 00"}},
      {"0xFF doubled inside a suboption",
       "FF FA 2C 65 00 00 00 FF FF FF F0",
       true,
       {"SB 44: 65 00 00 00 FF"}},
      {"0xF0 in a suboption is data unless after IAC",
       "FF FA 2C 66 F0 FF F0 07",
       true,
       {"SB 44: 66 F0", "data: 07"}},
      {"an empty suboption", "FF FA 2C FF F0", true, {"SB 44: "}},
      {"a one-byte command", "01 FF F1 02", true, {"data: 01", "NOP", "data: 02"}},
      {"a stray SE outside any suboption", "FF F0 05", true, {"SE", "data: 05"}},
      {"each command by its name, a byte that names none by its number",
       "FF F2 FF F3 FF F4 FF F5 FF F6 FF F7 FF F8 FF F9 FF 11",
       true,
       {"DM", "BRK", "IP", "AO", "AYT", "EC", "EL", "GA", "IAC 17"}},
      {"a negotiation cuts a suboption short",
       "FF FA 2C 65 00 FF FB 00 09",
       true,
       {"DROPPED 44 (2)", "WILL BINARY", "data: 09"}},
      {"a new suboption cuts the one before",
       "FF FA 2C 65 FF FA 2C 66 08 FF F0",
       true,
       {"DROPPED 44 (1)", "SB 44: 66 08"}},
      {"a one-byte command cuts a suboption, data follows",
       "FF FA 2C 65 FF F1 33",
       true,
       {"DROPPED 44 (1)", "data: 33"}},
      {"CR NUL is CR outside BINARY", "0D 00 41", false, {"data: 0D 41"}},
      {"CR LF stays outside BINARY", "0D 0A", false, {"data: 0D 0A"}},
      {"CR NUL stays in BINARY mode", "0D 00 41", true, {"data: 0D 00 41"}},
      {"CR then IAC IAC outside BINARY", "0D FF FF", false, {"data: 0D FF"}},
      {"an unfinished negotiation is nothing yet", "01 FF FD", true, {"data: 01"}},
      {"an unfinished suboption is nothing yet", "FF FA 2C 65 00 00", true, {}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(Wire(c.wire), c.binary), c.lines) << c.name;
    // Data taken in runs, as the client takes a flood of it, comes to the same.
    EXPECT_EQ(Decode(Wire(c.wire), c.binary, TelnetDecoder::kSuboptionLimit, true), c.lines)
        << c.name << " (in runs)";
  }
}

TEST(TelnetDecoder, SuboptionCannotOverrunItsBuffer) {
  // One longer than the buffer: dropped whole, with its length; the stream goes on after it.
  std::vector<std::uint8_t> wire = Wire("FF FA 2C");
  wire.insert(wire.end(), 9, 0x41);
  const std::vector<std::uint8_t> tail = Wire("FF F0 FF FA 2C 70 03 FF F0 55");
  wire.insert(wire.end(), tail.begin(), tail.end());
  EXPECT_EQ(Decode(wire, true, 8),
            (std::vector<std::string>{"DROPPED 44 (9)", "SB 44: 70 03", "data: 55"}));
  // Exactly the buffer's size is kept.
  std::vector<std::uint8_t> full = Wire("FF FA 2C");
  full.insert(full.end(), 8, 0x41);
  full.push_back(0xFF);
  full.push_back(0xF0);
  EXPECT_EQ(Decode(full, true, 8), (std::vector<std::string>{"SB 44: 41 41 41 41 41 41 41 41"}));
  // A doubled 0xFF counts once, as the byte it stands for.
  std::vector<std::uint8_t> doubled = Wire("FF FA 2C");
  for (int i = 0; i < 8; ++i) {
    doubled.push_back(0xFF);
    doubled.push_back(0xFF);
  }
  doubled.push_back(0xFF);
  doubled.push_back(0xF0);
  EXPECT_EQ(Decode(doubled, true, 8), (std::vector<std::string>{"SB 44: FF FF FF FF FF FF FF FF"}));
  // A suboption that never ends holds no more than its buffer, however long it runs; what
  // follows its end is decoded as usual.
  std::vector<std::uint8_t> endless = Wire("FF FA 2C");
  endless.insert(endless.end(), 100000, 0x42);
  endless.push_back(0xFF);
  endless.push_back(0xF0);
  endless.push_back(0x01);
  EXPECT_EQ(Decode(endless, true), (std::vector<std::string>{"DROPPED 44 (100000)", "data: 01"}));
}

TEST(TelnetCodec, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  all.insert(all.end(), {0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0xFF});
  for (const bool binary : {true, false}) {
    const std::vector<std::string> lines = Decode(EncodeData(all, binary), binary);
    ASSERT_EQ(lines.size(), 1u) << binary;
    EXPECT_EQ(lines[0], "data: " + Hex(all)) << binary;
  }
}

}  // namespace
