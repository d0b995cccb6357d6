// Cutting requests out of the byte stream, without a line: which frames come out of which bytes,
// and what is still held for more.
#include <gtest/gtest.h>

#include "FrameAssembler.h"
#include "SimClient.h"

namespace {

struct AssemblyCase {
  const char* name;
  std::vector<Bytes> feeds;          // as separate reads off the line
  std::vector<std::string> frames;   // out of the feeds; a broken one as "bad ..."
  bool pending;                      // bytes still held for a frame not yet complete
  std::vector<std::string> flushed;  // out of the pending bytes once the line goes quiet
};

void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Describe(const std::vector<sim::AssembledFrame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back((f.checksumOk ? "" : "bad ") + Hex(f.bytes));
  return out;
}

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, FramesComeOutAsSaid) {
  const AssemblyCase& c = GetParam();
  sim::FrameAssembler assembler;
  std::vector<std::string> frames;
  for (const Bytes& feed : c.feeds) {
    for (std::string& f : Describe(assembler.Feed(feed.data(), feed.size()))) frames.push_back(f);
  }
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(assembler.HasPending(), c.pending);
  EXPECT_EQ(Describe(assembler.Flush()), c.flushed);
  EXPECT_FALSE(assembler.HasPending()) << "a flush leaves nothing behind";
}

const std::string kGood = "00 03 00 34 34";

INSTANTIATE_TEST_SUITE_P(
    Stream, Assembly,
    ::testing::Values(
        AssemblyCase{"whole", {{0x00, 0x03, 0x00, 0x34, 0x34}}, {kGood}, false, {}},
        AssemblyCase{"in_pieces", {{0x00}, {0x03, 0x00, 0x34}, {0x34}}, {kGood}, false, {}},
        AssemblyCase{"two_in_one_read",
                     {{0x00, 0x03, 0x00, 0x34, 0x34, 0x00, 0x03, 0x00, 0x15, 0x15}},
                     {kGood, "00 03 00 15 15"},
                     false,
                     {}},
        AssemblyCase{
            "noise_first", {{0xFF, 0x12, 0x00, 0x03, 0x00, 0x34, 0x34}}, {kGood}, false, {}},
        AssemblyCase{"starts_with_too_small_sizes",
                     {{0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x34, 0x34}},
                     {kGood},
                     false,
                     {}},
        // A broken frame goes whole; what follows it is not eaten by a false start inside it.
        AssemblyCase{"broken_then_good",
                     {{0x00, 0x03, 0x00, 0x34, 0x35}, {0x00, 0x03, 0x00, 0x34, 0x34}},
                     {"bad 00 03 00 34 35", kGood},
                     false,
                     {}},
        AssemblyCase{"broken_alone",
                     {{0x00, 0x04, 0x00, 0x34, 0x01, 0x00}},
                     {"bad 00 04 00 34 01 00"},
                     false,
                     {}},
        // A false start whose size covers a good request: the request inside is found at once.
        AssemblyCase{"false_start_over_a_request",
                     {{0x00, 0x05, 0x00, 0x03, 0x00, 0x34, 0x34}},
                     {"bad 00 05 00 03 00 34 34", kGood},
                     false,
                     {}},
        AssemblyCase{"unfinished", {{0x00, 0x06, 0x00, 0x04}}, {}, true, {}},
        // A false start whose size reaches past the request holds it until the line goes quiet.
        AssemblyCase{"false_start_past_a_request",
                     {{0x00, 0x10, 0x00, 0x03, 0x00, 0x34, 0x34}},
                     {},
                     true,
                     {kGood}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
