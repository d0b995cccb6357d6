// The command line of velbo7t-sim turned into a register.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Options.h"
#include "SimClient.h"
#include "sim/VirtualRegister.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Memory too short for the whole range gives an empty result, so a comparison with the expected
// bytes fails instead of reading past the end. With 6757 bytes, address 6749 and count 8 just fit.
Bytes At(const sim::RegisterConfig& config, std::size_t address, std::size_t count) {
  if (config.memory.size() < address + count) return {};
  return Bytes(config.memory.begin() + static_cast<std::ptrdiff_t>(address),
               config.memory.begin() + static_cast<std::ptrdiff_t>(address + count));
}

// Character codes, not digit values: '1' is 0x31, so the number goes over the wire as 31 32 ...
// 38.
const Bytes kDefaultNumber{'1', '2', '3', '4', '5', '6', '7', '8'};

TEST(SimOptions, DefaultIsVersion302WithItsNumberInMemoryAndByCommand) {
  const simapp::Options o = simapp::ParseOptions({});
  EXPECT_EQ(o.config.version, (Bytes{3, 2}));
  EXPECT_EQ(o.tableVersion, 302);
  EXPECT_EQ(o.config.kkmNumber, kDefaultNumber);
  EXPECT_EQ(At(o.config, 6749, 8), kDefaultNumber);
  EXPECT_EQ(o.config.speeds, (std::set<unsigned>{9600}));
  EXPECT_EQ(o.config.netNumber, 0);
  EXPECT_TRUE(o.config.faults.empty());
  EXPECT_FALSE(o.config.pace);
  EXPECT_FALSE(o.config.memoryReplyLength);
  EXPECT_FALSE(o.untilStdinEof);
  EXPECT_TRUE(o.linkPath.empty());
  EXPECT_TRUE(o.logPath.empty());
}

// Address 0 is a marker here, so a row cannot describe a number stored at the very start of
// memory.
struct GenerationCase {
  Args args;
  int tableVersion;
  std::size_t address;  // 0: the number is not in memory
};

// googletest finds this by argument type, so it has to stay in the namespace of GenerationCase. It
// makes a failing row show its command line.
void PrintTo(const GenerationCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class SimOptionsGeneration : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(SimOptionsGeneration, NumberGoesWhereTheGenerationKeepsIt) {
  const GenerationCase& c = GetParam();
  const simapp::Options o = simapp::ParseOptions(c.args);
  EXPECT_EQ(o.tableVersion, c.tableVersion);
  if (c.address == 0) {
    EXPECT_TRUE(o.config.memory.empty());
  } else {
    // Memory ends right behind the number: for 2,11 that is 6748 + 8 = 6756 bytes.
    EXPECT_EQ(o.config.memory.size(), c.address + 8);
    EXPECT_EQ(At(o.config, c.address, 8), kDefaultNumber);
  }
}

// The table version is chosen, not computed from the digits: 3,10 and 3,12 share 310, while 3,2,0
// gives 303 and 3,2,1 gives 300. An explicit --table-version overrides the choice, and the address
// follows it: 3,2 with 310 puts the number at 5720, not 6749.
INSTANTIATE_TEST_SUITE_P(
    ByVersion, SimOptionsGeneration,
    ::testing::Values(GenerationCase{{"--version", "2,11"}, 301, 6748},
                      GenerationCase{{"--version", "3,2,0"}, 303, 6749},
                      GenerationCase{{"--version", "3,4"}, 400, 0},
                      GenerationCase{{"--version", "3,10"}, 310, 5720},
                      GenerationCase{{"--version", "3,12"}, 310, 5720},
                      GenerationCase{{"--version", "3,5"}, 300, 5652},
                      GenerationCase{{"--version", "3,2,1"}, 300, 5652},
                      GenerationCase{{"--version", "3,2", "--table-version", "310"}, 310, 5720},
                      GenerationCase{{"--table-version=301"}, 301, 6748}));

TEST(SimOptions, RegisterSettings) {
  const simapp::Options o = simapp::ParseOptions(
      {"--speeds", "9600,57600", "--kkm-hex", "3132003334", "--net=5", "--memory-reply-length", "3",
       "--pace", "--link", "/tmp/com5", "--log", "/tmp/sim.log", "--until-stdin-eof"});
  EXPECT_EQ(o.config.speeds, (std::set<unsigned>{9600, 57600}));
  // The zero in the middle must survive, so the number is carried as bytes with a length and not
  // as text that ends at the first zero.
  EXPECT_EQ(o.config.kkmNumber, (Bytes{0x31, 0x32, 0x00, 0x33, 0x34}));
  EXPECT_EQ(At(o.config, 6749, 5), (Bytes{0x31, 0x32, 0x00, 0x33, 0x34}));
  EXPECT_EQ(o.config.netNumber, 5);
  EXPECT_EQ(o.config.memoryReplyLength, 3);
  EXPECT_TRUE(o.config.pace);
  EXPECT_EQ(o.linkPath, "/tmp/com5");
  EXPECT_EQ(o.logPath, "/tmp/sim.log");
  EXPECT_TRUE(o.untilStdinEof);

  // Leading zeros are part of the number; reading it as an integer would turn 00077 into 77.
  EXPECT_EQ(simapp::ParseOptions({"--kkm", "00077"}).config.kkmNumber,
            (Bytes{'0', '0', '0', '7', '7'}));
  EXPECT_TRUE(simapp::ParseOptions({"--version", ""}).config.version.empty());
}

TEST(SimOptions, Faults) {
  const simapp::Options o = simapp::ParseOptions(
      {"--fault", "0x34:delay:ms=250,times=2", "--fault", "04:junk:count=3,value=0x00",
       "--fault=0x15:silence", "--fault", "0x34:wrong-command:value=0xB5"});
  ASSERT_EQ(o.config.faults.size(), 3u);
  const sim::FaultSpec& f34 = o.config.faults.at(0x34);  // the later one for a command wins
  EXPECT_EQ(f34.kind, sim::Fault::WrongCommand);
  EXPECT_EQ(f34.value, 0xB5);
  // The later fault replaces the earlier one whole: times=2 from the delay is not carried over,
  // and the default of -1 is back.
  EXPECT_EQ(f34.times, -1);
  const sim::FaultSpec& f04 = o.config.faults.at(0x04);
  EXPECT_EQ(f04.kind, sim::Fault::JunkBefore);
  EXPECT_EQ(f04.count, 3);
  // A given zero has to stay distinct from the default -1, with which junk bytes are FF.
  EXPECT_EQ(f04.value, 0);
  EXPECT_EQ(o.config.faults.at(0x15).kind, sim::Fault::Silence);

  // Parsed on its own, since in the list above the wrong-command fault displaced this one. It is
  // copied because the parsed options are gone at the end of the statement.
  const sim::FaultSpec delay =
      simapp::ParseOptions({"--fault", "0x34:delay:ms=250,times=2"}).config.faults.at(0x34);
  EXPECT_EQ(delay.kind, sim::Fault::Delay);
  EXPECT_EQ(delay.ms, 250);
  EXPECT_EQ(delay.times, 2);
}

// Each fault by its name, as the register then answers the version query of its default firmware
// (00 05 00 B4 03 02 B9 when unspoilt): what comes before the line is quiet for 150 ms, and what
// comes after that. A gap or a delay shows as a reply in two parts, a trickle as one that starts
// late and comes with pauses shorter than the quiet that ends it.
TEST(SimOptions, EveryFaultKindByItsNameOnTheWire) {
  // The pauses must lie between the two quiet limits. A 400 ms delay outlasts the first read's 150
  // ms, and the remaining 250 ms or so fit into the second read's 500 ms. The trickle's 200 ms
  // pauses stay below 500 ms too, although its seven bytes take over a second in total.
  const struct {
    const char* fault;
    const char* reply;
    const char* later;
  } cases[] = {
      {"silence", "", ""},
      {"wrong-command", "00 05 00 34 03 02 39", ""},
      {"bad-checksum", "00 05 00 B4 03 02 BA", ""},
      {"bad-start", "01 05 00 B4 03 02 B9", ""},
      {"oversize", "00 C9 00 B4 03 02 B9", ""},
      {"other-net", "00 05 01 B4 03 02 BA", ""},
      {"truncate:count=3", "00 05 00", ""},
      {"junk:count=2", "FF FF 00 05 00 B4 03 02 B9", ""},
      {"gap:ms=400,count=3", "00 05 00", "B4 03 02 B9"},
      {"delay:ms=400", "", "00 05 00 B4 03 02 B9"},
      {"trickle:ms=200", "", "00 05 00 B4 03 02 B9"},
  };
  for (const auto& c : cases) {
    // A new register for each case keeps a fault, or bytes still on their way, out of the next
    // one.
    sim::VirtualRegister reg(
        simapp::ParseOptions({"--fault", std::string("0x34:") + c.fault}).config);
    SimClient client(reg.SlavePath());
    EXPECT_EQ(Hex(client.Exchange({0x00, 0x03, 0x00, 0x34, 0x34})), c.reply) << c.fault;
    // Where nothing is expected later, this read also shows that no stray bytes follow the reply.
    EXPECT_EQ(Hex(client.ReadUntilQuiet(milliseconds(500))), c.later) << c.fault;
  }
}

TEST(SimOptions, RefusesWhatItCannotUse) {
  // Each row breaks one thing, so a row that is accepted points at its check. 256 is the first
  // value that no longer fits a byte.
  const Args bad[] = {
      {"--speeds"},  // no value
      {"--speeds", "9600,fast"},
      {"--version", "3,256"},
      {"--kkm-hex", "313"},  // odd digit count
      {"--kkm-hex", "31zz"},
      {"--net", "256"},
      {"--table-version", "304"},  // no place for its number
      {"--fault", "0x34"},
      {"--fault", "0x34:lightning"},
      {"--fault", "0x134:silence"},
      {"--fault", "0x34:delay:ms"},
      {"--fault", "0x34:delay:when=3"},
      {"--pace=yes"},
      {"--colour"},
      {"COM5"},
  };
  for (const Args& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // The exception type matters: a std::out_of_range escaping from a number conversion would fail
    // here, as it does not derive from std::invalid_argument.
    EXPECT_THROW(simapp::ParseOptions(args), std::invalid_argument) << joined;
  }
}

TEST(SimOptions, Help) {
  EXPECT_TRUE(simapp::ParseOptions({"--help"}).help);
  const std::string usage = simapp::UsageText();
  for (const char* option : {"--speeds", "--version", "--kkm", "--kkm-hex", "--table-version",
                             "--net", "--memory-reply-length", "--fault", "--pace", "--link",
                             "--log", "--until-stdin-eof", "--noise-at", "--echo"}) {
    // Only the spelling of each option is looked for, so the usage text can be reworded or
    // reordered freely.
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
