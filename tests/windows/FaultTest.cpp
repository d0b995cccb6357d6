// Replies spoilt on the wire, read through the Win32 port: a bad checksum, and a pause inside a
// reply longer or shorter than the 50 ms the port allows between two bytes.
#include <gtest/gtest.h>

#include "TestPort.h"

namespace {

TEST(BadChecksum_Exchange, ChecksumErrorIsADeviceError) {
  wintest::RegisterLine line;
  line.device.SetupPort(9600);
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  try {
    line.device.getPacket(reply);
    FAIL() << "a reply with a bad checksum was taken";
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, 2);
    EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: ERROR ks");
    EXPECT_EQ(e.Msg, wintest::Cp1251(u8"Ошибка интерфейса"));
  }
  // The register itself still answers the other commands.
  line.device.m_Version = 300;
  EXPECT_EQ(line.device.GetKKMNum(), "30000001");
}

// The version reply 00 05 00 B4 03 02 B9 pauses before its fourth byte: the body read (5 bytes)
// has one byte when the pause starts.
TEST(LongGap_Exchange, PauseAboveTheIntervalCutsTheRead) {
  wintest::RegisterLine line;
  line.device.SetupPort(9600);
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  const DWORD start = GetTickCount();
  try {
    line.device.getPacket(reply);
    FAIL() << "the read waited out a 300 ms pause";
  } catch (const EMiniCom& e) {
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(e.Code, 1);
    const std::string head = "CMiniCom::Read need read 5, has read 1, time read ";
    EXPECT_EQ(e.Msg.substr(0, head.size()), head) << e.Msg;
    // Cut by the interval (50 ms after the byte), well before the total of 100 + 5 x 50 ms.
    EXPECT_LT(elapsed, 300u);
  }
}

TEST(ShortGap_Exchange, PauseBelowTheIntervalIsWaitedFor) {
  wintest::RegisterLine line;
  line.device.SetupPort(9600);
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  line.device.getPacket(reply);
  EXPECT_EQ(reply.cmd, 0xB4);
  EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{3, 2}));
}

}  // namespace
