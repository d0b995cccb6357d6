// The client in the Windows build, through Winsock under Wine, against Debian's ser2net in front
// of a virtual register that answers at 57600 only (tests/net/ser2net-fixture.sh): the line set-up
// reaches the register's line, and its reply, which holds 0xFF, arrives whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Deadline.h"
#include "HexText.h"
#include "TelnetText.h"
#include "net/NetError.h"
#include "net/RemotePort.h"

namespace {

using namespace rfc2217;
using namespace std::chrono_literals;

// The fixture's directory, as the Windows path CTest gives in VELBO_SER2NET_DIR.
std::string FixtureFile(const std::string& name) {
  const char* dir = std::getenv("VELBO_SER2NET_DIR");
  return dir == nullptr ? std::string() : std::string(dir) + "\\" + name;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> ReadCount(RemotePort& port, std::size_t count) {
  std::vector<std::uint8_t> got;
  const Deadline deadline(500ms);
  while (got.size() < count && !deadline.Passed()) {
    const std::vector<std::uint8_t> part = port.Read(count - got.size(), deadline.LeftMs());
    got.insert(got.end(), part.begin(), part.end());
  }
  return got;
}

TEST(Ser2NetUnderWine, TheRegisterAnswersOnceTheSpeedHasReachedItsLine) {
  const std::string portText = ReadText(FixtureFile("port"));
  ASSERT_FALSE(portText.empty()) << "no port in " << FixtureFile("port")
                                 << " (the fixture net.ser2net.start sets it up)";
  std::vector<std::string> trace;
  RemotePortOptions options;
  options.trace = [&trace](const std::string& line) { trace.push_back(line); };
  RemotePort port({"127.0.0.1", static_cast<std::uint16_t>(std::stoi(portText))}, options);
  const std::vector<std::uint8_t> versionRequest{0x00, 0x03, 0x00, 0x34, 0x34};

  EXPECT_EQ(port.SetLine(9600), (std::vector<std::string>{kNoDtr, kNoRts}));
  port.Purge();
  ASSERT_EQ(port.Write(versionRequest, 1000), versionRequest.size());
  EXPECT_EQ(Hex(ReadCount(port, 7)), "");

  EXPECT_EQ(port.SetLine(57600), (std::vector<std::string>{kNoDtr, kNoRts}));
  port.Purge();
  ASSERT_EQ(port.Write(versionRequest, 1000), versionRequest.size());
  EXPECT_EQ(Hex(ReadCount(port, 7)), "00 05 00 B4 03 FF B6");

  // The register's own record: the speed each request met on its line (written just after its
  // reply).
  const std::string expected =
      "00 03 00 34 34 speed=9600 answered=no\n00 03 00 34 34 speed=57600 answered=yes\n";
  WaitUntil([&] { return ReadText(FixtureFile("requests")).size() >= expected.size(); }, 2s);
  EXPECT_EQ(ReadText(FixtureFile("requests")), expected);
  bool answerTraced = false;
  for (const std::string& line : trace)
    answerTraced |= line == "rfc2217: answer SET-BAUDRATE 57600";
  EXPECT_TRUE(answerTraced);
}

}  // namespace
