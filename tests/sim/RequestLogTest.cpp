// What the virtual register keeps of the requests it saw, and the request log of velbo7t-sim when
// requests come faster than it catches up.
#include <gtest/gtest.h>

#include "RequestLog.h"
#include "SimClient.h"
#include "TempDir.h"

namespace {

// Covers the two ends of request keeping: RequestLog turns batches of taken requests into text
// lines, and VirtualRegister keeps only the latest ones up to a cap while counting them all. Both
// rest on TakenRequests, whose running total lets the log work out how many requests are missing
// from a batch.
sim::ReceivedFrame Frame(std::uint8_t command, bool answered) {
  return {{0x00, 0x03, 0x00, command, command}, 9600, answered};
}

TEST(RequestLog, WritesWhatWasTakenAndCountsWhatTheRegisterCouldNotKeep) {
  TempDir dir;
  const std::string path = dir.File("requests.log");
  {
    simapp::RequestLog log(path);
    log.Catch({{Frame(0x34, true)}, 1});
    log.Catch({{}, 1});                                       // nothing new
    // The total went from 1 to 6 but only two frames came along, so 6 - 1 - 2 = 3 are reported as
    // not kept, ahead of the two.
    log.Catch({{Frame(0x15, false), Frame(0x04, true)}, 6});  // 3 dropped before these two
    log.Catch({{Frame(0x34, true)}, 7});
  }
  // Read after the log's scope has ended, so that its destructor has run.
  EXPECT_EQ(ReadWholeFile(path),
            "00 03 00 34 34 speed=9600 answered=yes\n"
            "(3 requests not kept)\n"
            "00 03 00 15 15 speed=9600 answered=no\n"
            "00 03 00 04 04 speed=9600 answered=yes\n"
            "00 03 00 34 34 speed=9600 answered=yes\n");
}

TEST(RequestHistory, KeepsTheLatestUpToItsCapAndCountsEveryOne) {
  for (const std::size_t cap : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(cap);
    sim::VirtualRegister reg({}, cap);
    {
      SimClient client(reg.SlavePath());
      // The net number serves as a serial number for the request, and the checksum grows with it.
      // With a cap of 2 the kept requests must be numbers 3 and 4; with 0 none are kept, yet the
      // count is still 5.
      for (std::uint8_t net = 0; net < 5; ++net) {
        const std::uint8_t command = 0x34;
        client.Exchange({0x00, 0x03, net, command, static_cast<std::uint8_t>(net + command)});
      }
    }
    EXPECT_EQ(reg.RequestCount(), 5u);
    const auto kept = reg.Requests();
    ASSERT_EQ(kept.size(), cap);
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(kept[i].bytes.at(2), 5 - cap + i) << "not the latest";
    const sim::TakenRequests taken = reg.TakeRequests();
    EXPECT_EQ(taken.frames.size(), cap);
    EXPECT_EQ(taken.seen, 5u);
    EXPECT_TRUE(reg.Requests().empty());
  }
}

}  // namespace
