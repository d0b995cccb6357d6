// --wait's decisions in this process: its command line, which port is new (the ports listed at the
// start against each later listing and what the system said in between) and the kernel's events
// read as ports added and removed.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Args.h"
#include "NewPorts.h"
#ifndef _WIN32
#include "PortWatch.h"
#endif

namespace {

using std::chrono::milliseconds;
using Names = std::vector<std::string>;

// A bare --wait leaves the seconds unset, so the parser must tell a following number from another
// option or a word: "--wait 5" gives 5, "--wait --log a.log" gives no seconds and leaves --log its
// own argument, and "--wait COM3" is refused as a PORT. Both bounds are tried: 1000000 passes, 0
// and 1000001 do not.
TEST(WaitArgs, SecondsAreOptionalAndThePortIsNot) {
  const struct {
    Names args;
    // Empty means that no number was given, which no accepted number can be mistaken for, as 0 is
    // refused.
    std::optional<long> seconds;
  } accepted[] = {
      {{"--wait"}, std::nullopt},
      {{"--wait", "5"}, 5},
      {{"--wait=30"}, 30},
      {{"--json", "--wait", "1000000", "--trace"}, 1000000},
      {{"--wait", "--log", "a.log"}, std::nullopt},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    // Must be an ASSERT: the lines below dereference the options, which are empty when parsing
    // failed. It ends the whole test, so the later cases do not run either.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->action, CliOptions::Action::Wait);
    EXPECT_EQ(parsed.options->waitSeconds, c.seconds);
  }
  const struct {
    Names args;
    // The full message, so a case passes only if it is refused for the right reason. 99999999999
    // does not fit a 32-bit long and must still end in the range message, not wrap into a valid
    // number.
    const char* error;
  } refused[] = {
      {{"--wait", "0"}, "--wait takes a number of seconds from 1 to 1000000"},
      {{"--wait=-3"}, "--wait takes a number of seconds from 1 to 1000000"},
      {{"--wait=1000001"}, "--wait takes a number of seconds from 1 to 1000000"},
      {{"--wait=99999999999"}, "--wait takes a number of seconds from 1 to 1000000"},
      {{"--wait="}, "--wait takes a number of seconds from 1 to 1000000"},
      {{"--wait", "5", "/dev/ttyUSB0"}, "--wait takes no PORT"},
      {{"--wait", "COM3"}, "--wait takes no PORT"},
      {{"--wait", "--scan"}, "--wait goes without --demo, --list and --scan"},
      {{"--list", "--wait", "3"}, "--wait goes without --demo, --list and --scan"},
      {{"--wait", "--kkm", "12345678"}, "--kkm goes with --scan"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedArgs parsed = ParseArgs(c.args);
    // A refused command line gives no options at all, so a caller cannot go on with half of them.
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// One look at the ports: the time since the wait began, the ports listed then, and what the
// system said since the look before.
struct Look {
  // Counted from the start of the wait, not from the look before; a port's settling time runs from
  // the look that found it new.
  int ms;
  Names listed;
  // Defaults to none, so that a case decided by the listings alone can leave it out. The order
  // counts: removed then added is a port plugged in again, added then removed is one that came and
  // went.
  std::vector<PortChange> changes = {};
};

PortChange Added(const std::string& port) { return {true, port}; }
PortChange Removed(const std::string& port) { return {false, port}; }

// Each readyMs below is the time of the look that made the port new plus this: seen at 100, ready
// at 2100. Changing it means changing those numbers too.
constexpr milliseconds kSettle{2000};

// Each case replays its looks into a fresh NewPorts and then asks which port is ready. A listing
// decides that a port is there; an event alone does not make one new, but a removal tells that a
// port listed before and after was away in between. A return starts the settling time again: seen
// at 100, gone at 200 and back at 500 gives 2500, not 2100.
TEST(NewPorts, TheNewPortIsTheOneTheSystemAddedAfterTheStart) {
  const struct {
    const char* what;
    Names start;
    std::vector<Look> looks;
    Names appeared;  // over all looks, in order
    // Holds only ports named as appeared before. A port of the start that goes is not among them,
    // nor is one that was back by the next listing.
    Names vanished;
    // Asked after the last look, so a port gone by then no longer counts: with ttyUSB1 seen at 100
    // and gone at 600, ttyUSB0 seen at 400 is ready at 2400.
    int readyMs;  // when the port to check is ready (-1: never)
    std::optional<std::string> ready;
  } cases[] = {
      {"an adapter plugged in",
       {"/dev/ttyS0"},
       {{100, {"/dev/ttyS0", "/dev/ttyUSB0"}}},
       {"/dev/ttyUSB0"},
       {},
       2100,
       "/dev/ttyUSB0"},
      {"the ports of the start are never new",
       {"/dev/ttyS0", "/dev/ttyUSB0"},
       {{100, {"/dev/ttyS0", "/dev/ttyUSB0"}}, {200, {"/dev/ttyUSB0", "/dev/ttyS0"}}},
       {},
       {},
       -1,
       std::nullopt},
      {"a port of the start unplugged is not one that came and went",
       {"/dev/ttyS0", "/dev/ttyUSB0"},
       {{100, {"/dev/ttyS0"}, {Removed("/dev/ttyUSB0")}}},
       {},
       {},
       -1,
       std::nullopt},
      {"a port of the start plugged in again, seen gone by one listing",
       {"/dev/ttyUSB0"},
       {{100, {}}, {300, {"/dev/ttyUSB0"}}},
       {"/dev/ttyUSB0"},
       {},
       2300,
       "/dev/ttyUSB0"},
      {"a port of the start plugged in again between two listings: the events tell",
       {"/dev/ttyUSB0"},
       {{100, {"/dev/ttyUSB0"}, {Removed("/dev/ttyUSB0"), Added("/dev/ttyUSB0")}}},
       {"/dev/ttyUSB0"},
       {},
       2100,
       "/dev/ttyUSB0"},
      {"a port that came and went, by the listings",
       {},
       {{100, {"/dev/ttyUSB0"}}, {900, {}}},
       {"/dev/ttyUSB0"},
       {"/dev/ttyUSB0"},
       -1,
       std::nullopt},
      {"a new port plugged in again between two listings is new from its return",
       {},
       {{100, {"/dev/ttyUSB0"}},
        {900, {"/dev/ttyUSB0"}, {Removed("/dev/ttyUSB0"), Added("/dev/ttyUSB0")}}},
       {"/dev/ttyUSB0", "/dev/ttyUSB0"},
       {},
       2900,
       "/dev/ttyUSB0"},
      {"a port that came, went and came back is new from its return",
       {},
       {{100, {"/dev/ttyUSB0"}}, {200, {}}, {500, {"/dev/ttyUSB0"}}},
       {"/dev/ttyUSB0", "/dev/ttyUSB0"},
       {"/dev/ttyUSB0"},
       2500,
       "/dev/ttyUSB0"},
      {"of two new ports the one seen first is checked",
       {"/dev/ttyS0"},
       {{100, {"/dev/ttyS0", "/dev/ttyUSB1"}}, {400, {"/dev/ttyUSB0", "/dev/ttyUSB1"}}},
       {"/dev/ttyUSB1", "/dev/ttyUSB0"},
       {},
       2100,
       "/dev/ttyUSB1"},
      {"the other new port checked when the first went away",
       {},
       {{100, {"/dev/ttyUSB1"}}, {400, {"/dev/ttyUSB0", "/dev/ttyUSB1"}}, {600, {"/dev/ttyUSB0"}}},
       {"/dev/ttyUSB1", "/dev/ttyUSB0"},
       {"/dev/ttyUSB1"},
       2400,
       "/dev/ttyUSB0"},
      {"a port that came and went between two listings, never named as appeared, ends nothing",
       {"/dev/ttyS0"},
       {{100, {"/dev/ttyS0"}, {Added("/dev/ttyUSB0"), Removed("/dev/ttyUSB0")}}},
       {},
       {},
       -1,
       std::nullopt},
      {"a tty the list does not have, added and later removed, is nothing to the wait",
       {"/dev/ttyS0"},
       {{100, {"/dev/ttyS0"}, {Added("/dev/tty20")}},
        {2100, {"/dev/ttyS0"}, {Removed("/dev/tty20")}}},
       {},
       {},
       -1,
       std::nullopt},
      {"a port of the start told added again without a removal (a coldplug) is not new",
       {"/dev/ttyS0", "/dev/ttyUSB0"},
       {{100, {"/dev/ttyS0", "/dev/ttyUSB0"}, {Added("/dev/ttyUSB0")}},
        {200, {"/dev/ttyUSB0", "/dev/ttyS0"}, {Added("/dev/ttyS0"), Added("/dev/ttyUSB0")}}},
       {},
       {},
       -1,
       std::nullopt},
      {"a port the events told of, listed later, is new from the listing",
       {},
       {{100, {}, {Added("/dev/ttyUSB0")}}, {300, {"/dev/ttyUSB0"}}, {900, {"/dev/ttyUSB0"}}},
       {"/dev/ttyUSB0"},
       {},
       2300,
       "/dev/ttyUSB0"},
      {"an added tty the list does not have (not a serial port) is nothing new",
       {"/dev/ttyS0"},
       {{100, {"/dev/ttyS0"}, {Added("/dev/tty63")}}},
       {},
       {},
       -1,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock's epoch serves as the start. Times are handed in, so hours can pass here without
    // any sleeping.
    const WaitClock::time_point start{};
    NewPorts ports(c.start);
    Names appeared;
    Names vanished;
    for (const Look& look : c.looks) {
      ports.Update(look.listed, look.changes, start + milliseconds(look.ms));
      // Taken after every look and joined, so a name handed out twice would show: a port listed at
      // 300 and again at 900 has to appear once.
      for (const std::string& port : ports.TakeAppeared()) appeared.push_back(port);
      for (const std::string& port : ports.TakeVanished()) vanished.push_back(port);
    }
    EXPECT_EQ(appeared, c.appeared);
    EXPECT_EQ(vanished, c.vanished);
    const std::optional<WaitClock::time_point> next = ports.NextReady(kSettle);
    if (c.readyMs < 0) {
      EXPECT_FALSE(next);
      // An hour is far beyond the settling time, so nothing ready here means that there is no
      // candidate, not that one is still settling.
      EXPECT_EQ(ports.Ready(start + std::chrono::hours(1), kSettle), std::nullopt);
      continue;
    }
    // An empty optional compares unequal to a time, so a missing answer fails here without being
    // dereferenced.
    EXPECT_EQ(next, start + milliseconds(c.readyMs));
    // Not a moment before it has stayed for the settling time.
    EXPECT_EQ(ports.Ready(start + milliseconds(c.readyMs - 1), kSettle), std::nullopt);
    // The limit itself counts as settled, and having asked one millisecond earlier must not have
    // used the port up.
    EXPECT_EQ(ports.Ready(start + milliseconds(c.readyMs), kSettle), c.ready);
  }
}

#ifndef _WIN32
// What the kernel sent when QEMU's FT232 was plugged into the test guest and taken out again
// (recorded there from its uevent socket, in this order): the usb-serial port, its tty, the driver
// bound; then the tty removed, the driver unbound, the port removed.
const char kUsbSerialAdded[] =
    "add@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "ACTION=add\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "SUBSYSTEM=usb-serial\0"
    "SEQNUM=715\0";
// The one message of the three on plugging in that counts as a port added: its subsystem is tty
// and it carries DEVNAME, which the usb-serial messages lack.
const char kTtyAdded[] =
    "add@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2/tty/ttyUSB2\0"
    "ACTION=add\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2/tty/ttyUSB2\0"
    "SUBSYSTEM=tty\0"
    "MAJOR=188\0"
    "MINOR=2\0"
    "DEVNAME=ttyUSB2\0"
    "SEQNUM=716\0";
const char kDriverBound[] =
    "bind@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "ACTION=bind\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "SUBSYSTEM=usb-serial\0"
    "DRIVER=ftdi_sio\0"
    "SEQNUM=717\0";
// Also names the device, so a removal can be matched to its port although the device file may be
// gone by then.
const char kTtyRemoved[] =
    "remove@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2/tty/ttyUSB2\0"
    "ACTION=remove\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2/tty/ttyUSB2\0"
    "SUBSYSTEM=tty\0"
    "MAJOR=188\0"
    "MINOR=2\0"
    "DEVNAME=ttyUSB2\0"
    "SEQNUM=720\0";
const char kDriverUnbound[] =
    "unbind@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "ACTION=unbind\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "SUBSYSTEM=usb-serial\0"
    "SEQNUM=721\0";
const char kUsbSerialRemoved[] =
    "remove@/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "ACTION=remove\0"
    "DEVPATH=/devices/pci0000:00/0000:00:02.0/usb1/1-4/1-4:1.0/ttyUSB2\0"
    "SUBSYSTEM=usb-serial\0"
    "SEQNUM=722\0";

// Takes the array by reference to keep its length: through a plain pointer the text would end at
// the first NUL, right after the header.
template <std::size_t N>
std::vector<uint8_t> Datagram(const char (&text)[N]) {
  // Drops just the NUL the language adds to a literal: "A=1\0" has N = 5 and gives 4 bytes, the
  // last being the field's own NUL.
  return std::vector<uint8_t>(text, text + N - 1);  // every field ends in its NUL
}
// For the messages edited below. It goes by the string's size, so NULs inside are kept, and bytes
// above 0x7f such as \xfe keep their value.
std::vector<uint8_t> Datagram(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Beside the recorded messages, the cases are made from the tty's add by one edit each. Replacing
// "add" changes header and ACTION alike, so that message is consistent but of another action,
// while "remove" put before substr(3) changes the header alone and leaves ACTION=add to contradict
// it.
TEST(Uevent, OnlyATtyAddedOrRemovedIsAPortChange) {
  // The length is given because the text has NULs inside; built from the pointer alone, the string
  // would hold the header only.
  const std::string tty(kTtyAdded, sizeof kTtyAdded - 1);
  const struct {
    const char* what;
    std::vector<uint8_t> datagram;
    // Three outcomes: true for added, false for removed, empty for a message to ignore. Test
    // has_value() before the value, as false is a real answer.
    std::optional<bool> added;  // nothing: no port change
    std::string port;
  } cases[] = {
      {"the tty added", Datagram(kTtyAdded), true, "/dev/ttyUSB2"},
      {"the tty removed", Datagram(kTtyRemoved), false, "/dev/ttyUSB2"},
      {"the usb-serial port added", Datagram(kUsbSerialAdded), std::nullopt, ""},
      {"the driver bound", Datagram(kDriverBound), std::nullopt, ""},
      {"the driver unbound", Datagram(kDriverUnbound), std::nullopt, ""},
      {"the usb-serial port removed", Datagram(kUsbSerialRemoved), std::nullopt, ""},
      {"the tty changed", Datagram(std::regex_replace(tty, std::regex("add"), "change")),
       std::nullopt, ""},
      {"a header of another action than its field", Datagram("remove" + tty.substr(3)),
       std::nullopt, ""},
      {"a tty without its device name",
       Datagram(std::regex_replace(tty, std::regex("DEVNAME=ttyUSB2"), "X=1")), std::nullopt, ""},
      {"udev's own message",
       Datagram(std::string("libudev\0\xfe\xed\xca\xfe", 12) + tty.substr(tty.find('\0') + 1)),
       std::nullopt, ""},
      {"no NUL at all", Datagram(tty.substr(0, tty.find('\0'))), std::nullopt, ""},
      {"empty", {}, std::nullopt, ""},
      {"the last field without its NUL", Datagram(tty.substr(0, tty.size() - 1)), true,
       "/dev/ttyUSB2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PortChange> change = TtyChangeOf(c.datagram);
    // Once this holds, both are set or both are empty, so the check of change below also covers
    // the dereference of c.added.
    ASSERT_EQ(change.has_value(), c.added.has_value());
    if (!change) continue;
    EXPECT_EQ(change->added, *c.added);
    // The message says just ttyUSB2; the result has /dev/ in front, the form in which the listings
    // name ports, so that the two can be compared.
    EXPECT_EQ(change->port, c.port);
  }
}
#endif

}  // namespace
