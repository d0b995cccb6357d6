// Version detection and the KKM number against the virtual register: what goes out on the wire,
// how each firmware answer maps to a table version, and what a failure leaves to the caller.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <variant>

#include "Identification.h"
#include "RegisterBench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes become the data of the reply to the version query, so {3, 2} stands for 302.
// Everything else in the configuration keeps its default.
sim::RegisterConfig WithVersion(Bytes version) {
  sim::RegisterConfig config;
  config.version = std::move(version);
  return config;
}

// Strict, as the check detects, a firmware answer without a row is the oldest generation; else 0.
TEST(DetectVersion, EachFirmwareAnswerMapsToItsTableVersion) {
  for (const FirmwareVersion& v : FirmwareVersions())
    for (const bool strict : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << ::testing::PrintToString(v.answer) << " strict " << strict);
      // A fresh bench for each pair, so that the sent frames and the kept error come from this one
      // detection alone.
      RegisterBench bench(WithVersion(v.answer));
      // The condition groups as (strict || known): a known answer gives its table version either
      // way, an unknown one only when strict. An answer of 3, 5, which has no table, gives 300
      // when strict.
      EXPECT_EQ(bench.device.DetectVersion(strict), strict || v.known ? v.tableVersion : 0);
      // The caller has to store the result in m_Version itself. GetKKMNum goes by that field and
      // refuses to work while it is 0.
      EXPECT_EQ(bench.device.m_Version, 0) << "detection does not store its result";
      // Only a strict miss is an assumption, and it keeps the unknown version's error.
      const bool assumed = strict && !v.known;
      EXPECT_EQ(bench.device.m_VersionQueryError.has_value(), assumed);
      if (assumed) {
        EXPECT_EQ(bench.device.m_VersionQueryError->code, EVelbo::kUnknownVersion);
        EXPECT_EQ(std::get<EVelbo::Reason>(bench.device.m_VersionQueryError->reason),
                  EVelbo::Reason::NoVersionTable);
      }
      // Both frames in this order, once each, whether the answer is known or not: the memory probe
      // comes before the version query, and a miss causes no second attempt.
      EXPECT_EQ(bench.Sent(), (std::vector<Bytes>{kProbe, kVersionQuery}));
    }
}

TEST(DetectVersion, GetVersionReadsHundredsAndUnitsAsUnsignedBytes) {
  // Unsigned, the two bytes give 25755; taken as signed chars they would be -1 each and give -101.
  RegisterBench bench(WithVersion({0xFF, 0xFF}));
  EXPECT_EQ(bench.device.get_version(), 100 * 255 + 255);
}

TEST(DetectVersion, AVersionQueryThatFailsMeansTheOldestGeneration) {
  using Why = std::variant<std::monostate, EVelbo::Reason, EMiniCom::Reason>;
  struct Case {
    const char* name;
    sim::FaultSpec fault;
    Bytes version;
    Why why;  // what the query met, kept as it was caught
  };
  // The first three rows spoil the reply itself. The last two send a well-formed reply with fewer
  // than the two data bytes a version needs, so the frame checks pass and the version's own length
  // check fails.
  const Case cases[] = {
      {"silent", {sim::Fault::Silence}, {3, 2}, EMiniCom::Reason::ReadTimedOut},
      {"wrong reply command", {sim::Fault::WrongCommand}, {3, 2}, EVelbo::Reason::OtherCommand},
      {"bad checksum", {sim::Fault::BadChecksum}, {3, 2}, EVelbo::Reason::BadChecksum},
      {"one data byte", {}, {3}, EVelbo::Reason::ShortVersion},
      {"no data", {}, {}, EVelbo::Reason::ShortVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config = WithVersion(c.version);
    // Faults are keyed by the request's command. Only the version query, 0x34, is hit; the probe
    // before it goes through, as its failure would not be absorbed.
    config.faults[0x34] = c.fault;
    RegisterBench bench(config);
    // An answered query with 3, 2 would give 302, so 300 can only come from the fallback.
    EXPECT_EQ(bench.device.DetectVersion(true), 300);
    // What the query met is kept for the caller to tell.
    ASSERT_TRUE(bench.device.m_VersionQueryError);
    EXPECT_NE(bench.device.m_VersionQueryError->kind, CaughtError::Kind::Unknown);
    // Variants compare the held type before the value, so a port reason cannot pass for a protocol
    // reason with the same number. An error kept without its reason fails as well, since no row
    // expects monostate.
    EXPECT_EQ(bench.device.m_VersionQueryError->reason, c.why);
  }
}

TEST(DetectVersion, TheKeptErrorIsTheQuerysOwnAndGoesWithTheNextDetection) {
  sim::RegisterConfig config = WithVersion({3, 2});
  config.faults[0x34] = {sim::Fault::WrongCommand, 0, 0, -1, 1};  // only the first reply
  RegisterBench bench(config);
  EXPECT_EQ(bench.device.DetectVersion(true), 300);
  ASSERT_TRUE(bench.device.m_VersionQueryError);
  EXPECT_EQ(bench.device.m_VersionQueryError->kind, CaughtError::Kind::Velbo);
  EXPECT_EQ(bench.device.m_VersionQueryError->diagnostic,
            "CVelbo::get_version - pack.cmd !=kkm_querysale");
  // The same device detects again, and the register now answers properly: 3 * 100 + 2. The error
  // kept from the first call has to be cleared by the second, or the caller would take a real
  // version for an assumed one.
  EXPECT_EQ(bench.device.DetectVersion(true), 302);
  EXPECT_FALSE(bench.device.m_VersionQueryError) << "an answered query left the old error";
}

TEST(DetectVersion, ShortVersionReplyRaisesWithoutReadingPastIt) {
  RegisterBench bench(WithVersion({3}));
  try {
    bench.device.get_version();
    ADD_FAILURE();
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, EVelbo::kInterface);
    EXPECT_EQ(e.DbgMsg, "CVelbo::get_version - pack.data.size()<2");
  }
  sim::RegisterConfig wrong;
  // The right reply command is 0xB4, the request's 0x34 with the top bit set. 0xB5 is off by a
  // single bit and still has to be refused.
  wrong.faults[0x34] = {sim::Fault::WrongCommand, 0, 0, 0xB5};
  RegisterBench other(wrong);
  try {
    other.device.get_version();
    ADD_FAILURE();
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.DbgMsg, "CVelbo::get_version - pack.cmd !=kkm_querysale");
  }
}

TEST(DetectVersion, AProbeThatFailsReachesTheCallerAndNoVersionIsAsked) {
  struct Case {
    const char* name;
    sim::FaultSpec fault;
    // True when the port's EMiniCom is to arrive, false for the protocol's EVelbo; each handler
    // below checks that it was the one meant to run.
    bool portError;
  };
  const Case cases[] = {
      {"silent", {sim::Fault::Silence}, true},
      {"wrong reply command", {sim::Fault::WrongCommand}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config;
    // 0x04 is the memory read that the probe consists of.
    config.faults[0x04] = c.fault;
    RegisterBench bench(config);
    try {
      // Strict detection absorbs a failed version query, so using it here shows that the fallback
      // does not stretch to the probe: a line that fails this early yields no version at all.
      bench.device.DetectVersion(true);
      ADD_FAILURE() << "detected";
    } catch (const EMiniCom& e) {
      EXPECT_TRUE(c.portError);
      EXPECT_EQ(e.Code, EMiniCom::kRead);
    } catch (const EVelbo& e) {
      EXPECT_FALSE(c.portError);
      EXPECT_EQ(e.DbgMsg, "CVelbo::readEprom, pack.cmd!=readEprom");
    }
    EXPECT_EQ(bench.Sent(), std::vector<Bytes>{kProbe});
  }
}

TEST(DetectVersion, AStrictMissIsLoggedEvenThoughItIsAbsorbed) {
  RegisterBench bench(WithVersion({3, 5}));
  char path[] = "/tmp/velbo-log-XXXXXX";
  // mkstemp writes the final name over the X's, hence the writable array. The descriptor is closed
  // at once because the device is given the file by name.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Switched on only after the bench has set up the port, so the log covers the detection.
  bench.device.m_bLog = true;
  bench.device.m_LogFile = path;
  EXPECT_EQ(bench.device.DetectVersion(true), 300);
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  // The error's text is expected twice in the line, as Msg and again as DbgMsg.
  EXPECT_NE(all.find(", Code=7, Msg=" + std::string(ErrMsg[7]) + ", DbgMsg =" + ErrMsg[7] + "\n"),
            std::string::npos)
      << all;
}

// The event log's sink fails as the error of the version query is made: a lost log line is no
// reason to doubt the version, but exhausted memory must not pass for a register of the oldest
// kind.
TEST(DetectVersion, ExhaustedMemoryIsNoAssumedVersion) {
  // Append throws on every call, so an error that gets logged raises a second one while it is
  // still being made.
  class FailingSink : public CVelboLogSink {
   public:
    explicit FailingSink(bool outOfMemory) : outOfMemory_(outOfMemory) {}
    void Append(const std::string&) override {
      if (outOfMemory_) throw std::bad_alloc();
      throw std::runtime_error("disk full");
    }

   private:
    bool outOfMemory_;
  };
  struct Case {
    const char* name;
    sim::RegisterConfig config;
  };
  sim::RegisterConfig wrongReply = WithVersion({3, 2});
  wrongReply.faults[0x34] = {sim::Fault::WrongCommand};
  // The two rows fail at different points: in the first the query itself raises, in the second it
  // is answered and the version is then not found among the tables.
  const Case cases[] = {{"the query's reply is wrong", wrongReply},
                        {"the version has no table", WithVersion({3, 5})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool outOfMemory : {false, true}) {
      RegisterBench bench(c.config);
      FailingSink sink(outOfMemory);
      bench.device.m_bLog = true;
      bench.device.m_pLogSink = &sink;
      if (outOfMemory) {
        EXPECT_THROW(bench.device.DetectVersion(true), std::bad_alloc);
      } else {
        // The sink's runtime_error is swallowed: the version is still assumed, and the query's
        // error is still kept for the caller.
        EXPECT_EQ(bench.device.DetectVersion(true), 300);
        EXPECT_TRUE(bench.device.m_VersionQueryError.has_value());
      }
    }
  }
}

// The memory read at the generation's address, or the command 0x15 for the newest generation.
TEST(GetKKMNum, ReadsEightBytesWhereEachGenerationKeepsThem) {
  for (int table : {300, 301, 302, 303, 310, 400}) {
    SCOPED_TRACE(table);
    // The last digit follows the table, so 302 gives 00123452. Tables 300, 310 and 400 all end in
    // 0; for these the frame checked below tells which read was made.
    const Bytes number{'0', '0', '1', '2',
                       '3', '4', '5', static_cast<std::uint8_t>('0' + table % 10)};
    sim::RegisterConfig config;
    sim::VirtualRegister::PutKkmNumber(config, table, number);
    RegisterBench bench(config);
    // The version is set by hand, without detection, so the number's read is the only frame sent.
    bench.device.m_Version = table;
    EXPECT_EQ(bench.device.GetKKMNum(), std::string(number.begin(), number.end()));
    EXPECT_EQ(bench.Sent(), std::vector<Bytes>{NumberRead(table)});
  }
}

TEST(GetKKMNum, WithoutAVersionNothingIsSent) {
  RegisterBench bench(sim::RegisterConfig{});
  // 0 stands for no version set, 305 for one without a table. Both raise the same code, and the
  // messages differ only in the case of one letter.
  for (int version : {0, 305}) {
    bench.device.m_Version = version;
    try {
      bench.device.GetKKMNum();
      ADD_FAILURE();
    } catch (const EVelbo& e) {
      EXPECT_EQ(e.Code, EVelbo::kUnknownVersion);
      EXPECT_EQ(e.DbgMsg, version == 0 ? "TVelbo7T::GetAddr: unnone version"
                                       : "TVelbo7T::GetAddr: Unnone version");
    }
  }
  EXPECT_TRUE(bench.Sent().empty());
}

TEST(GetKKMNum, TheNumberIsWhatCameEveryByteKept) {
  struct Case {
    const char* name;
    int replyLength;  // -1: as asked
    Bytes memory;
    std::string expected;
  };
  // An octal escape takes at most three digits, so \0002 is a zero byte followed by the character
  // 2. The length 8 is passed because the string would otherwise end at its first zero.
  const Case cases[] = {
      {"zeros inside", -1, {'1', 0, '2', 0, 0, '3', 0, '4'}, std::string("1\0002\0\0003\0004", 8)},
      {"shorter than asked", 5, {'1', '2', '3', '4', '5', '6', '7', '8'}, "12345"},
      {"longer than asked", 10, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A'}, "123456789A"},
      {"empty", 0, {'1'}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config;
    sim::VirtualRegister::PutKkmNumber(config, 302, c.memory);
    if (c.replyLength >= 0) config.memoryReplyLength = c.replyLength;
    RegisterBench bench(config);
    bench.device.m_Version = 302;
    // Eight bytes are asked for, but the reply's own length decides: 5 or 10 bytes are taken as
    // they come, without padding, cutting or an error, and an empty reply gives an empty string.
    EXPECT_EQ(bench.device.GetKKMNum(), c.expected);
  }
}

TEST(ReadKKMNum, WrongReplyCommandRaises) {
  sim::RegisterConfig config;
  config.faults[0x15] = {sim::Fault::WrongCommand};
  RegisterBench bench(config);
  try {
    bench.device.ReadKKMNum();
    ADD_FAILURE();
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, EVelbo::kInterface);
    EXPECT_EQ(e.DbgMsg, "CVelbo::ReadKKMNum(pac.cmd!=kkm_kkmnum)");
  }
}

TEST(ReadKKMNum, ZeroBytesStayInTheString) {
  sim::RegisterConfig config;
  config.kkmNumber = {0, 'A', 0};
  RegisterBench bench(config);
  // The literal starts with a zero byte, so without the length 3 the expected string would be
  // empty.
  EXPECT_EQ(bench.device.ReadKKMNum(), std::string("\0A\0", 3));
  EXPECT_EQ(CVelbo::BytesToString({}), "");
}

TEST(ReadEprom, SendsAddressHighByteFirstThenTheCount) {
  RegisterBench bench(sim::RegisterConfig{});
  bench.device.m_Version = 300;
  // 6829 = 0x1AAD; 197 bytes make the largest reply a register may send
  EXPECT_EQ(bench.device.readEprom(ramSaleBarCode, 197).size(), 197u);
  // The size 6 counts net number, command, three data bytes and checksum. The checksum is the low
  // byte of 0x04 + 0x1A + 0xAD + 0xC5 = 0x190, that is 0x90.
  const Bytes expected{0x00, 0x06, 0x00, 0x04,
                       0x1A, 0xAD, 0xC5, static_cast<std::uint8_t>(0x04 + 0x1A + 0xAD + 0xC5)};
  EXPECT_EQ(bench.Sent(), std::vector<Bytes>{expected});
}

}  // namespace
