// Replies spoilt on the wire, read through the Win32 port: a bad checksum, a wrong first byte, a
// reply cut short, and a pause inside a reply longer or shorter than the 50 ms the port allows
// between two bytes.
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

// The first version reply starts with 01. Only its two first bytes are read; the next request's
// purge throws the rest away, so the next exchange reads its own reply.
TEST(BadStart_Exchange, WrongFirstByteAndTheRestIsPurged) {
  wintest::RegisterLine line;
  line.device.SetupPort(9600);
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  try {
    line.device.getPacket(reply);
    FAIL() << "a reply starting 01 was taken";
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, 2);
    EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: ctrlbuf[0]!=0");
  }
  Sleep(100);  // the rest of the spoilt reply is in the port by now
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
    EXPECT_EQ(e.Code, 1);
    const std::string head = "CMiniCom::Read need read 2, has read 1, time read ";
    EXPECT_EQ(e.Msg.substr(0, head.size()), head) << e.Msg;
  }
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0xA5);

  // Through the device object the same error passes up unchanged.
  line.device.sendPacket(CVelbo::cmdQueryVersion);
  Packet reply;
  try {
    line.device.getPacket(reply);
    FAIL() << "a reply of one byte was taken";
  } catch (const EMiniCom& e) {
    EXPECT_EQ(e.Code, 1);
    EXPECT_EQ(e.Msg.rfind("CMiniCom::Read need read 2, has read 1, time read ", 0), 0u) << e.Msg;
  }
}

}  // namespace
