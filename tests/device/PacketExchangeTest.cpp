// Frames on the wire, reply checks in their order, line set-up and time-outs, through a real
// pseudo-terminal: a bare one where the test writes the reply bytes itself, and the virtual
// register.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Deadline.h"
#include "PtyLine.h"
#include "RegisterBench.h"
#include "RegisterTimeouts.h"
#include "TempDir.h"
#include "device/Velbo.h"
#include "serial/MiniCom.h"
#include "sim/VirtualRegister.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The device talks to a line whose other end the test holds. Nothing answers by itself, so a test
// has to send the reply bytes before it calls getPacket.
class RawLine : public ::testing::Test {
 protected:
  void SetUp() override {
    com.OpenName(peer.Path());
    device.SetPort(&com);
    // Besides the speed this sets the port's time-outs, which the time-out tests below measure.
    device.SetupPort(9600);
  }
  // What is still waiting in the port, without disturbing the exchange under test.
  Bytes Leftover(std::uint32_t n) {
    // Filled with a value that none of the expected rests contain, so a byte Read did not deliver
    // cannot pass for a received one.
    Bytes rest(n, 0xEE);
    com.Read(rest.data(), n);
    return rest;
  }

  // getPacket that must end in the port's time-out with this count; how long it took, in ms.
  long long GetPacketTimingOut(Packet& pack, const std::string& counts) {
    const auto t0 = Clock::now();
    try {
      device.getPacket(pack);
      ADD_FAILURE() << "no time-out";
    } catch (const EMiniCom& e) {
      EXPECT_EQ(e.Code, EMiniCom::kRead);
      // rfind at position 0 is a starts-with test; the message goes on with the measured time,
      // which differs from run to run.
      EXPECT_EQ(e.Msg.rfind("CMiniCom::Read " + counts + ", time read ", 0), 0u) << e.Msg;
    }
    return MsSince(t0);
  }

  // Members are destroyed in reverse order: the device before the port it points to, and the port
  // before the terminal it has open.
  PtyLine peer;
  CMiniCom com;
  CVelbo device;
};

TEST_F(RawLine, RequestsGoOutFramedByteForByte) {
  struct Case {
    std::uint8_t cmd;
    Bytes data;
    std::uint8_t net;
    Bytes wire;
  };
  // The size byte is the data length plus 3, for net number, command and checksum. The checksum is
  // the low byte of the sum of net number, command and data: 0x05 + 0x34 = 0x39, and in the last
  // row 4 * 0xFF + 0x04 = 0x400 gives 0x00.
  const Case cases[] = {
      {0x34, {}, 0, {0x00, 0x03, 0x00, 0x34, 0x34}},
      {0x15, {}, 0, {0x00, 0x03, 0x00, 0x15, 0x15}},
      {0x04, {0x1A, 0x5C, 0x08}, 0, {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5C, 0x08, 0x82}},
      {0x34, {}, 5, {0x00, 0x03, 0x05, 0x34, 0x39}},
      {0x04, {0xFF, 0xFF, 0xFF}, 0xFF, {0x00, 0x06, 0xFF, 0x04, 0xFF, 0xFF, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cmd));
    device.m_NetNum = c.net;
    // A copy, because sendPacket turns the vector it is given into the whole frame. A caller that
    // needs its data afterwards has to keep its own.
    Bytes payload = c.data;
    if (c.data.empty()) {
      device.sendPacket(c.cmd);
    } else {
      device.sendPacket(c.cmd, payload);
      EXPECT_EQ(payload, c.wire) << "the frame is built in the payload";
    }
    EXPECT_EQ(peer.Receive(100ms), c.wire);
  }
}

TEST_F(RawLine, WellFormedRepliesYieldCommandAndData) {
  struct Case {
    Bytes wire;
    std::uint8_t net;
    int cmd;
    Bytes data;
  };
  // The reply's command is the request's with the top bit set, 0x34 to 0xB4. Its checksum follows
  // the same rule as a request's: 0x95 + 0xFF = 0x194 leaves 0x94.
  const Case cases[] = {
      {{0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9}, 0, 0xB4, {0x03, 0x02}},
      {{0x00, 0x04, 0x00, 0x95, 0xFF, 0x94}, 0, 0x95, {0xFF}},  // checksum wraps
      {{0x00, 0x03, 0x00, 0x84, 0x84}, 0, 0x84, {}},
      {{0x00, 0x03, 0x07, 0x84, 0x8B}, 0, 0x84, {}},  // any net number when ours is 0
      {{0x00, 0x03, 0x05, 0x84, 0x89}, 5, 0x84, {}},
  };
  // All rows share one line, so each reply has to be read to its last byte; a byte left over would
  // be taken for the start of the next frame.
  for (const Case& c : cases) {
    device.m_NetNum = c.net;
    peer.Send(c.wire);
    Packet pack;
    device.getPacket(pack);
    EXPECT_EQ(pack.cmd, c.cmd);
    EXPECT_EQ(pack.data, c.data);
  }
}

TEST_F(RawLine, LargestReplyIsAccepted) {
  // Size 200 is the upper limit: net number, command, 197 data bytes and checksum.
  Bytes wire{0x00, 200, 0x00, 0x84};
  // The sum starts at the command because the net number here is 0 and adds nothing.
  std::uint8_t sum = 0x84;
  for (int i = 0; i < 197; ++i) {
    wire.push_back(static_cast<std::uint8_t>(i));
    sum = static_cast<std::uint8_t>(sum + i);
  }
  wire.push_back(sum);
  peer.Send(wire);
  Packet pack;
  device.getPacket(pack);
  EXPECT_EQ(pack.cmd, 0x84);
  ASSERT_EQ(pack.data.size(), 197u);
  EXPECT_EQ(pack.data.back(), 196);
}

TEST_F(RawLine, BrokenRepliesRaiseTheFirstFailedCheckAndReadNoFurther) {
  struct Case {
    const char* name;
    Bytes wire;
    std::uint8_t net;
    int code;
    const char* dbg;
    std::uint32_t leftover;  // bytes the exchange must not have read
    EVelbo::Reason why;
  };
  // The size byte says 201, one more than allowed, and that many bytes really follow, so the
  // refusal comes from the size and not from a short line.
  Bytes oversize{0x00, 201};
  oversize.resize(2 + 201, 0x11);
  const int frame = EVelbo::kInterface;
  const int net = EVelbo::kNetNumber;
  const auto noFrame = EVelbo::Reason::NotAFrame;
  const auto badSum = EVelbo::Reason::BadChecksum;
  const char* const small = "CVelbo::getPacket: size packet<3";
  const char* const sum = "CVelbo::getPacket: ERROR ks";
  // The two header bytes are read and checked before anything else, so a bad start or size leaves
  // the rest waiting: 7 sent, 2 read, 5 left. The checksum and net number can be checked only once
  // the body is in, which leaves nothing. In "checksum before net" both are wrong, and the
  // checksum is the one reported.
  const Case cases[] = {
      {"bad start",
       {0x01, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9},
       0,
       frame,
       "CVelbo::getPacket: ctrlbuf[0]!=0",
       5,
       noFrame},
      {"size 201", oversize, 0, frame, "CVelbo::getPacket: size packet>200", 201, noFrame},
      {"size 0", {0x00, 0x00, 0x42, 0x42}, 0, frame, small, 2, noFrame},
      {"size 1", {0x00, 0x01, 0x42}, 0, frame, small, 1, noFrame},
      {"size 2", {0x00, 0x02, 0x00, 0x84}, 0, frame, small, 2, noFrame},
      {"checksum", {0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xBA}, 0, frame, sum, 0, badSum},
      {"checksum before net", {0x00, 0x03, 0x07, 0x84, 0x00}, 5, frame, sum, 0, badSum},
      {"net number",
       {0x00, 0x03, 0x00, 0x84, 0x84},
       5,
       net,
       "CVelbo::getPacket: ERROR m_NetNum",
       0,
       EVelbo::Reason::OtherNetNumber},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.m_NetNum = c.net;
    peer.Send(c.wire);
    Packet pack;
    try {
      device.getPacket(pack);
      ADD_FAILURE() << "accepted";
    } catch (const EVelbo& e) {
      EXPECT_EQ(e.Code, c.code);
      EXPECT_EQ(e.DbgMsg, c.dbg);
      // The error carries our own net number, not the one in the reply.
      EXPECT_EQ(e.DevNum, c.net);
      EXPECT_EQ(e.Why, c.why);
    }
    if (c.leftover) {
      const Bytes rest(c.wire.end() - c.leftover, c.wire.end());
      // Reading the rest also empties the port for the next row.
      EXPECT_EQ(Leftover(c.leftover), rest);
    }
    // The device sends nothing back on a broken reply; asking again is up to the caller.
    EXPECT_TRUE(peer.Receive(0ms).empty());
  }
}

TEST_F(RawLine, NextRequestDiscardsWhatAFailedReplyLeft) {
  peer.Send({0x01, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9});
  // The whole reply in the port before the failed read: what it leaves is there to be purged.
  ASSERT_TRUE(peer.WaitInputQueued(7, kSlack));
  Packet pack;
  EXPECT_THROW(device.getPacket(pack), EVelbo);
  ASSERT_GT(peer.InputQueued(), 0u) << "the failed read left nothing to discard";
  // The failed read took 01 05 and left 00 B4 03 02 B9. Without the purge in sendPacket the next
  // getPacket would take 00 B4 for a valid header and wait for a body of 180 bytes.
  device.sendPacket(0x34);
  EXPECT_EQ(peer.Receive(100ms), (Bytes{0x00, 0x03, 0x00, 0x34, 0x34}));
  // Sent only after the request, as the purge would have discarded it too.
  peer.Send({0x00, 0x05, 0x00, 0xB4, 0x03, 0x02, 0xB9});
  device.getPacket(pack);
  EXPECT_EQ(pack.data, (Bytes{0x03, 0x02}));
}

TEST_F(RawLine, SilentLineGivesUpAfterTwoHundredMilliseconds) {
  Packet pack;
  const long long took = GetPacketTimingOut(pack, "need read 2, has read 0");
  // The lower bound is a little under 200 to allow for timer granularity; the upper one adds the
  // slack for a busy machine.
  EXPECT_GE(took, 180);
  EXPECT_LT(took, 200 + kSlack.count());
  // The command field holds a value even though no reply came, so a caller has to go by the
  // exception and not by cmd.
  EXPECT_EQ(pack.cmd, 0xA0);
}

TEST_F(RawLine, StalledReplyIsCutByTheIntervalLimit) {
  // The longest body, 200 bytes, may take 10.1 s in all, far past the slack; 50 ms without a
  // byte ends it.
  peer.Send({0x00, 0xC8, 0x00, 0x84});
  Packet pack;
  // The header 00 C8 is taken by a read of its own. The other two bytes sent, 00 84, are the first
  // 2 of the 200 that the body's read asks for.
  const long long took = GetPacketTimingOut(pack, "need read 200, has read 2");
  EXPECT_GE(took, 40);
  EXPECT_LT(took, 50 + kSlack.count());
}

TEST_F(RawLine, WithoutIoTheFrameIsBuiltAndThePortLeftAlone) {
  device.m_bNoIO = true;
  peer.Send({0x00, 0x03, 0x00, 0x84, 0x84});
  // Queued before the send: a purge there would show as bytes gone.
  ASSERT_TRUE(peer.WaitInputQueued(5, kSlack));
  Bytes payload{0x1A, 0x5C, 0x08};
  device.sendPacket(0x04, payload);
  EXPECT_EQ(payload, (Bytes{0x00, 0x06, 0x00, 0x04, 0x1A, 0x5C, 0x08, 0x82}));
  EXPECT_TRUE(peer.Receive(50ms).empty());
  Packet pack;
  try {
    // A good reply is waiting in the port, yet the size check fails as it does for a header with
    // size 0, because nothing is read.
    device.getPacket(pack);
    ADD_FAILURE();
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: size packet<3");
  }
  EXPECT_EQ(Leftover(5), (Bytes{0x00, 0x03, 0x00, 0x84, 0x84})) << "no purge, no read";
}

TEST_F(RawLine, SetupPortPutsTheLineInto8N1WithoutFlowControl) {
  // Start from a line set up for something else, from outside: the port itself takes no other
  // setting (a pseudo-terminal keeps 8N1 whatever it is told, so the framing cannot be spoiled
  // beforehand here).
  termios odd = peer.Settings();
  cfsetispeed(&odd, B19200);
  cfsetospeed(&odd, B19200);
  odd.c_iflag |= IXON | IXOFF;
  odd.c_cflag |= CRTSCTS | CSTOPB;
  peer.Apply(odd);
  DCB before{};
  com.GetState(before);
  // Makes sure the foreign settings took hold and show through GetState; otherwise finding them
  // gone later would prove nothing.
  ASSERT_EQ(before.BaudRate, 19200u);
  ASSERT_EQ(before.fOutxCtsFlow, 1u);

  struct Case {
    int asked;
    DWORD speed;
    speed_t termiosSpeed;
  };
  // Only 9600 and 57600 are taken as asked. The other values, including the otherwise common
  // 115200, fall back to 9600 without an error.
  for (const Case& c : {Case{57600, 57600, B57600}, Case{9600, 9600, B9600}, Case{0, 9600, B9600},
                        Case{115200, 9600, B9600}, Case{-1, 9600, B9600}}) {
    SCOPED_TRACE(c.asked);
    device.SetupPort(c.asked);
    DCB dcb{};
    com.GetState(dcb);
    EXPECT_EQ(dcb.BaudRate, c.speed);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(dcb.EvtChar, 0);

    const termios t = peer.Settings();  // as the terminal itself holds them
    // termios names speeds by constants that need not equal the number of baud, hence the separate
    // column.
    EXPECT_EQ(cfgetospeed(&t), c.termiosSpeed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // Each SetupPort has to leave the time-outs in place, whatever speed was asked for.
    COMMTIMEOUTS to{};
    com.GetTimeouts(to);
    ExpectRegisterTimeouts(to);
  }
}

TEST(SetupPort, AFailingLineCallPassesThroughUnchanged) {
  TempDir dir;
  const std::string notATerminal = dir.File("plain-file");
  { std::ofstream(notATerminal) << "x"; }
  CMiniCom com;
  // A plain file opens without complaint, so the first call to fail is the one that reads the line
  // settings in SetupPort.
  com.OpenName(notATerminal);
  CVelbo device;
  device.SetPort(&com);
  try {
    device.SetupPort(9600);
    ADD_FAILURE() << "a plain file took line settings";
  } catch (const EMiniCom& e) {
    // The port's own exception arrives, not an EVelbo wrapped around it, and its code names the
    // call that failed.
    EXPECT_EQ(e.Code, EMiniCom::kGetState);
    EXPECT_FALSE(e.Msg.empty());
  }
}

// The same exchange against the virtual register, which frames its replies with its own code.
TEST(VirtualRegisterExchange, VersionQueryAtEachSpeedItAnswers) {
  sim::RegisterConfig config;
  config.version = {3, 12};
  config.speeds = {9600, 57600};
  sim::VirtualRegister reg(config);
  CMiniCom com;
  com.OpenName(reg.SlavePath());
  CVelbo device;
  device.SetPort(&com);
  for (int baud : {9600, 57600}) {
    // The speed is changed on the port while it stays open, between one request and the next.
    device.SetupPort(baud);
    device.sendPacket(0x34);
    Packet pack;
    device.getPacket(pack);
    EXPECT_EQ(pack.cmd, 0xB4);
    EXPECT_EQ(pack.data, (Bytes{3, 12}));
  }
  const auto seen = reg.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes, (Bytes{0x00, 0x03, 0x00, 0x34, 0x34}));
  // The register notes the line speed with each request, which shows that the change reached the
  // line and not just the port object.
  EXPECT_EQ(seen[0].speed, 9600u);
  EXPECT_EQ(seen[1].speed, 57600u);
}

TEST(VirtualRegisterExchange, FaultsOnTheWireSurfaceAsTheirErrors) {
  struct Case {
    const char* name;
    sim::FaultSpec fault;
    bool portError;  // EMiniCom::kRead rather than EVelbo
    const char* dbg;
  };
  // The last three rows fail by time alone or by missing bytes: a truncated reply never completes,
  // a gap of 120 ms exceeds the 50 ms interval limit, and a delay of 400 ms exceeds the 200 ms
  // allowed for the header.
  const Case cases[] = {
      {"bad checksum", {sim::Fault::BadChecksum}, false, "CVelbo::getPacket: ERROR ks"},
      {"bad start", {sim::Fault::BadStart}, false, "CVelbo::getPacket: ctrlbuf[0]!=0"},
      {"oversize", {sim::Fault::Oversize}, false, "CVelbo::getPacket: size packet>200"},
      {"silence", {sim::Fault::Silence}, true, ""},
      {"truncated", {sim::Fault::Truncate, 0, 4}, true, ""},
      {"gap beyond the interval", {sim::Fault::Gap, 120, 3}, true, ""},
      {"late beyond the total", {sim::Fault::Delay, 400}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RegisterConfig config;
    config.faults[0x34] = c.fault;
    RegisterBench bench(config);
    bench.device.sendPacket(0x34);
    Packet pack;
    try {
      bench.device.getPacket(pack);
      ADD_FAILURE() << "accepted";
    } catch (const EVelbo& e) {
      EXPECT_FALSE(c.portError) << e.DbgMsg;
      EXPECT_EQ(e.DbgMsg, c.dbg);
    } catch (const EMiniCom& e) {
      EXPECT_TRUE(c.portError) << e.Msg;
      EXPECT_EQ(e.Code, EMiniCom::kRead);
      // A pseudo-terminal's read runs out of time; the system refuses nothing.
      EXPECT_EQ(e.Why, EMiniCom::Reason::ReadTimedOut);
    }
  }
}

TEST(VirtualRegisterExchange, ReplyFromAnotherNetNumber) {
  sim::RegisterConfig config;
  config.netNumber = 7;
  RegisterBench bench(config);
  CVelbo& device = bench.device;
  Packet pack;
  device.sendPacket(0x34);
  device.getPacket(pack);  // ours is 0: any net number is accepted
  EXPECT_EQ(pack.cmd, 0xB4);

  // With a net number of our own the reply has to match it exactly. The register still answers the
  // request framed for 5, but as 7, so the failure is kNetNumber and not a time-out.
  device.m_NetNum = 5;
  device.sendPacket(0x34);
  try {
    device.getPacket(pack);
    ADD_FAILURE();
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.Code, EVelbo::kNetNumber);
    EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: ERROR m_NetNum");
  }
}

}  // namespace
