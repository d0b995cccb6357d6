/*
 * Builds the table of expected check results once and compares real outcomes with it. Identified
 * fills in a plain success at 9600 baud, and the cases then change only what differs: speed,
 * failed attempts, version error or the requests on the wire. OfFirmware adds a case for each
 * firmware version. ExpectCase compares an outcome, and the request lines the register saw, with
 * one such case.
 */
#include "CheckCases.h"

#include <gtest/gtest.h>

#include <regex>

#include "Headlines.h"
#include "HexText.h"
#include "Scenarios.h"

namespace {

WireRequest Answered(const Frame& bytes, unsigned speed) { return {bytes, speed, true}; }
WireRequest Unanswered(const Frame& bytes, unsigned speed) { return {bytes, speed, false}; }

// The three requests of an identification that goes through at one speed.
std::vector<WireRequest> IdentifiedAt(unsigned speed, int tableVersion) {
  // The order is part of the expectation, and some cases change an entry by index: 1 is the
  // version query, 2 the number read.
  return {Answered(kProbe, speed), Answered(kVersionQuery, speed),
          Answered(NumberRead(tableVersion), speed)};
}

// The register of a scenario (none: of options the caller gives), identified at 9600 baud at the
// first attempt.
CheckCase Identified(const char* scenario, std::string number, int tableVersion,
                     const char* version) {
  CheckCase c;
  c.name = c.scenario = scenario;
  c.number = std::move(number);
  c.tableVersion = tableVersion;
  c.version = version;
  c.baud = 9600;
  c.wire = IdentifiedAt(9600, tableVersion);
  return c;
}

// The firmware version's register: its number where the version has it read.
CheckCase OfFirmware(const FirmwareVersion& v) {
  std::string name = "Firmware";
  std::string list;
  for (std::uint8_t byte : v.answer) {
    // The name must be extended before the list, because an empty list marks the first byte for
    // both. An answer of {2, 11} gives the name Firmware2_11 and the option 2,11.
    name += (list.empty() ? "" : "_") + std::to_string(byte);
    list += (list.empty() ? "" : ",") + std::to_string(byte);
  }
  // The empty scenario makes Options use the options built here; the name it also leaves empty is
  // set next.
  CheckCase c = Identified("", "00000042", v.tableVersion, v.shown);
  c.name = name;
  c.options = "--version " + list + " --table-version " + std::to_string(v.tableVersion) +
              " --kkm " + c.number;
  // A version without a row is taken for the oldest generation, and said to be assumed.
  if (!v.known) c.versionError = "a firmware version with no table";
  return c;
}

std::vector<CheckCase> MakeCases() {
  std::vector<CheckCase> cases;
  cases.push_back(Identified("Register302", "20071234", 302, "3.02"));

  CheckCase only57600 = Identified("Only57600", "87654321", 302, "3.02");
  only57600.baud = 57600;
  // Only failed attempts are listed; the one that succeeds shows in `baud`. The wire list has four
  // requests here: the lost probe at 9600, then the full three at 57600.
  only57600.attempts = {{9600, kNoAnswer}};  // noise at the wrong speed: no answer at all
  only57600.wire = {Unanswered(kProbe, 9600)};
  for (const WireRequest& r : IdentifiedAt(57600, 302)) only57600.wire.push_back(r);
  cases.push_back(only57600);

  CheckCase fast312 = Identified("Fast312", "57600057", 310, "3.1");
  fast312.baud = 57600;
  fast312.attempts = {{9600, kNoAnswer}};
  fast312.wire = {Unanswered(kProbe, 9600)};
  for (const WireRequest& r : IdentifiedAt(57600, 310)) fast312.wire.push_back(r);
  cases.push_back(fast312);

  // One probe at each speed, nothing more.
  CheckCase silent;
  silent.name = silent.scenario = "SilentLine";
  silent.kind = LinkCheckOutcome::LinkFailed;
  silent.attempts = {{9600, kNoAnswer}, {57600, kNoAnswer}};
  silent.wire = {Unanswered(kProbe, 9600), Unanswered(kProbe, 57600)};
  cases.push_back(silent);

  CheckCase spoiltProbe;
  spoiltProbe.name = spoiltProbe.scenario = "MemoryChecksum";
  spoiltProbe.kind = LinkCheckOutcome::LinkFailed;
  spoiltProbe.attempts = {{9600, "a reply with a bad checksum"},
                          {57600, "a reply with a bad checksum"}};
  // Answered means that the register sent something, even a reply the check rejects. A spoilt
  // probe therefore counts as answered at both speeds although the link fails.
  spoiltProbe.wire = {Answered(kProbe, 9600), Answered(kProbe, 57600)};
  cases.push_back(spoiltProbe);

  // A version query that fails in any way: the oldest generation, its number read at its address,
  // and the version said to be an assumption with what the query met.
  CheckCase badChecksum = Identified("BadChecksum", "30000001", 300, "3");
  // A failed version query is no failed attempt: `attempts` stays empty, the speed stays at 9600
  // and the query is not repeated.
  badChecksum.versionError = "a reply with a bad checksum";
  cases.push_back(badChecksum);

  CheckCase otherCommand = Identified("AssumedVersion", "30000300", 300, "3");
  otherCommand.versionError = "a reply to another command";
  cases.push_back(otherCommand);

  CheckCase silentVersion = Identified("SilentVersion", "00000300", 300, "3");
  silentVersion.versionError = kNoAnswer;
  silentVersion.wire[1].answered = false;
  cases.push_back(silentVersion);

  // A number read that fails at 9600 sends the whole attempt again at 57600.
  CheckCase retried = Identified("NumberRetried", "NEWEST-1", 400, "4");
  retried.baud = 57600;
  retried.attempts = {{9600, kNoAnswer}};
  // The first attempt gets as far as the number read before it fails, so the wire shows three
  // requests at each speed, six in all. The version query succeeds again at 57600, which leaves no
  // version error.
  retried.wire[2].answered = false;
  for (const WireRequest& r : IdentifiedAt(57600, 400)) retried.wire.push_back(r);
  cases.push_back(retried);

  // The explicit length of 8 keeps the zero byte, where a plain C string would end after "12". The
  // literal is split because \0 followed by 34 would be read as the single octal escape \034.
  cases.push_back(Identified("ZeroInNumber",
                             std::string("12\0"
                                         "34567",
                                         8),
                             302, "3.02"));
  // Eight bytes that text handling tends to alter: a quote, a backslash, control characters, a
  // newline, and high bytes including 0x98, which Windows-1251 leaves unassigned. They must come
  // through unchanged.
  cases.push_back(Identified("OddBytesNumber", "\"\\\x01\x1F\xC0\xFF\x98\n", 400, "4"));

  for (const FirmwareVersion& v : FirmwareVersions()) cases.push_back(OfFirmware(v));
  return cases;
}

bool WholeMatch(const std::string& text, const std::string& pattern) {
  // The whole text has to match, so an empty pattern accepts only an empty text. That is how a
  // case without a version error demands that none is reported.
  return std::regex_match(text, std::regex(pattern));
}

}  // namespace

std::string CheckCase::Options() const {
  return scenario.empty() ? options : ScenarioNamed(scenario).options;
}

const std::vector<CheckCase>& CheckCases() {
  // Built on the first call and kept until the program ends, so references to the cases stay
  // valid.
  static const std::vector<CheckCase> cases = MakeCases();
  return cases;
}

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

std::string WireLine(const WireRequest& request) {
  return Hex(request.bytes) + " speed=" + std::to_string(request.speed) +
         " answered=" + (request.answered ? "yes" : "no");
}

void ExpectCase(const CheckCase& c, const LinkCheckOutcome& outcome,
                const std::vector<std::string>& wire, std::string (*cp1251)(const std::string&)) {
  EXPECT_EQ(outcome.kind, c.kind);
  if (c.kind == LinkCheckOutcome::Identified) {
    // The number goes in between the converted labels as raw bytes, since it is not UTF-8 text.
    // Comparing in hex keeps zero and control bytes visible in a failure.
    EXPECT_EQ(Hex(outcome.text),
              Hex(cp1251(u8"Номер ККМ ") + c.number + "\n" + cp1251(u8"Версия ККМ ") + c.version));
    EXPECT_EQ(outcome.caption, cp1251(u8"Информация"));
    EXPECT_EQ(Hex(outcome.number), Hex(c.number));
    EXPECT_EQ(outcome.tableVersion, c.tableVersion);
    EXPECT_EQ(outcome.versionText, c.version);
    EXPECT_EQ(outcome.baud, c.baud);
  } else {
    EXPECT_EQ(Hex(outcome.text), Hex(cp1251(kLinkFailedHeadline)));
    EXPECT_FALSE(outcome.caption.has_value());
  }
  EXPECT_EQ(outcome.versionAssumed, !c.versionError.empty());
  EXPECT_TRUE(WholeMatch(outcome.versionError, c.versionError)) << outcome.versionError;

  // A different count ends this function here, before any indexing, and the wire is then not
  // compared.
  ASSERT_EQ(outcome.attempts.size(), c.attempts.size());
  for (std::size_t i = 0; i < c.attempts.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "attempt " << i);
    EXPECT_EQ(outcome.attempts[i].baud, c.attempts[i].baud);
    EXPECT_TRUE(WholeMatch(outcome.attempts[i].error, c.attempts[i].error))
        << outcome.attempts[i].error;
    EXPECT_EQ(outcome.attempts[i].systemError, 0u);
  }

  std::vector<std::string> expected;
  for (const WireRequest& r : c.wire) expected.push_back(WireLine(r));
  // Compares whole lists, so an extra, missing or reordered request fails just as a wrong byte
  // does.
  EXPECT_EQ(wire, expected);
}
