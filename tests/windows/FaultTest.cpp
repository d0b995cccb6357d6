// Replies spoilt on the wire, read through the Win32 port: a bad checksum, a wrong first byte, a
// reply cut short, and a pause inside a reply longer or shorter than the 50 ms the port allows
// between two bytes.
#include <gtest/gtest.h>

#include <optional>

#include "TestPort.h"

namespace {

// Asks for the version on a line set up at 9600 and reads the reply: the error it raises, or none.
template <class Error>
std::optional<Error> VersionReplyError(wintest::RegisterLine& line) {
  line.device.SetupPort(9600);
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  try {
    line.device.getPacket(reply);
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

// The version reply raises the interface error with this diagnostic text.
void ExpectInterfaceError(wintest::RegisterLine& line, const std::string& dbgMsg) {
  const auto e = VersionReplyError<EVelbo>(line);
  ASSERT_TRUE(e) << "the spoilt reply was taken";
  EXPECT_EQ(e->Code, EVelbo::kInterface);
  EXPECT_EQ(e->DbgMsg, dbgMsg);
  EXPECT_EQ(e->Msg, wintest::Cp1251(u8"Ошибка интерфейса"));
}

TEST(BadChecksum_Exchange, ChecksumErrorIsADeviceError) {
  wintest::RegisterLine line;
  ExpectInterfaceError(line, "CVelbo::getPacket: ERROR ks");
  // The register itself still answers the other commands.
  line.device.m_Version = 300;
  EXPECT_EQ(line.device.GetKKMNum(), wintest::ThisScenario().Option("--kkm"));
}

// The version reply 00 05 00 B4 03 02 B9 pauses before its fourth byte: the body read (5 bytes)
// has one byte when the pause starts.
TEST(LongGap_Exchange, PauseAboveTheIntervalCutsTheRead) {
  wintest::RegisterLine line;
  const DWORD start = GetTickCount();
  const auto e = VersionReplyError<EMiniCom>(line);
  const DWORD elapsed = GetTickCount() - start;
  ASSERT_TRUE(e) << "the read waited out a 300 ms pause";
  EXPECT_EQ(e->Code, EMiniCom::kRead);
  const std::string head = "CMiniCom::Read need read 5, has read 1, time read ";
  EXPECT_EQ(e->Msg.substr(0, head.size()), head) << e->Msg;
  // Cut by the interval (50 ms after the byte), well before the total of 100 + 5 x 50 ms.
  EXPECT_LT(elapsed, 300u);
}

TEST(ShortGap_Exchange, PauseBelowTheIntervalIsWaitedFor) {
  wintest::RegisterLine line;
  EXPECT_FALSE(VersionReplyError<std::exception>(line));
  EXPECT_EQ(line.device.get_version(), 302);
}

// The first version reply starts with 01. Only its two first bytes are read; the next request's
// purge throws the rest away, so the next exchange reads its own reply.
TEST(BadStart_Exchange, WrongFirstByteAndTheRestIsPurged) {
  wintest::RegisterLine line;
  ExpectInterfaceError(line, "CVelbo::getPacket: ctrlbuf[0]!=0");
  // The rest of the spoilt version reply (seven bytes, two of them read) lies in the port.
  ASSERT_TRUE(wintest::WaitInputQueued(line.com.m_hPort, 7 - 2)) << "the reply's rest did not come";
  EXPECT_EQ(line.device.get_version(), 302);
}

// The register sends only the first byte of its reply: the read of two gets one, which stands
// first in the buffer, and the rest of the buffer is left alone.
TEST(Truncated_Read, ShortReadKeepsWhatCame) {
  wintest::RegisterLine line;
  line.device.SetupPort(9600);
  const std::uint8_t query[] = {0x00, 0x03, 0x00, 0x34, 0x34};
  line.com.Write(query, sizeof query);
  std::uint8_t buffer[2] = {0xA5, 0xA5};
  try {
    line.com.Read(buffer, 2);
    FAIL() << "a read of 2 returned with 1 byte sent";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, EMiniCom::kRead);
    const std::string head = "CMiniCom::Read need read 2, has read 1, time read ";
    EXPECT_EQ(e.Msg.substr(0, head.size()), head) << e.Msg;
  }
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0xA5);

  // Through the device object the same error passes up unchanged.
  const auto e = VersionReplyError<EMiniCom>(line);
  ASSERT_TRUE(e) << "a reply of one byte was taken";
  EXPECT_EQ(e->Code, EMiniCom::kRead);
  EXPECT_EQ(e->Msg.rfind("CMiniCom::Read need read 2, has read 1, time read ", 0), 0u) << e->Msg;
}

}  // namespace
