// A virtual Velbo-7T on a pseudo-terminal: answers request frames as the register would, only at
// the line speeds it is set to, and injects the faults a real line shows.
// It stands apart from the layers it is used to test, on purpose: its framing (checksum, frame
// assembly) and its table of line speeds are its own code, not the device layer's or the port's,
// so that a fault in theirs shows as a failed exchange instead of agreeing with itself. Code that
// looks the same on both sides is kept twice for that reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

enum class Fault {
  None,
  Silence,       // no reply at all
  WrongCommand,  // reply command is `value` (default: the request's own) instead of the right one
  BadChecksum,   // last byte one too high
  BadStart,      // first byte `value` (default 0x01) instead of 0x00
  Oversize,      // size byte `value` (default 201), then the rest as usual
  OtherNet,      // reply's net number is `value` (default: its own plus one)
  Truncate,      // only the first `count` bytes of the reply are sent
  JunkBefore,    // `count` bytes of `value` (default 0xFF) sent before the reply
  Gap,           // a pause of `ms` before reply byte number `count` (0-based)
  Delay,         // a pause of `ms` before the reply
  Trickle,       // a pause of `ms` before every byte of the reply: slow, yet within the time-outs
};

struct FaultSpec {
  Fault kind = Fault::None;
  int ms = 0;
  int count = 0;
  int value = -1;  // -1: the fault's default
  int times = -1;  // how many replies it spoils; -1 every one
};

struct RegisterConfig {
  std::vector<std::uint8_t> memory;         // memory image from address 0; unset bytes read as 0
  std::vector<std::uint8_t> version{3, 2};  // data of the 0xB4 reply to 0x34
  std::vector<std::uint8_t> kkmNumber{'1', '2', '3', '4', '5', '6', '7', '8'};  // data of 0x95
  std::set<unsigned> speeds{9600};  // line speeds it answers at; silent at others
  // Line speeds at which each reply comes garbled (bytes never shaped as a frame, as from a
  // device set to another speed); before `speeds`.
  std::set<unsigned> noiseSpeeds;
  // A loopback on the line: every byte sent comes straight back, at any speed, and nothing else.
  bool echo = false;
  std::uint8_t netNumber = 0;                // net number in its replies
  std::map<std::uint8_t, FaultSpec> faults;  // by request command (0x04, 0x34, 0x15)
  std::optional<int> memoryReplyLength;  // answer a memory read with this many bytes, not the count
  bool pace = false;                     // send at the wire's pace: 10 bit times a byte
  // How long a quiet line leaves an unfinished frame waiting for its rest before it is given up.
  std::chrono::milliseconds frameSilence{100};
};

struct ReceivedFrame {
  std::vector<std::uint8_t> bytes;  // the request as it arrived
  unsigned speed = 0;               // the line speed the sender had set
  bool answered = false;            // false when ignored (wrong speed, bad frame, silence)
};

// The frames kept until now, handed over at once with how many were seen in all.
struct TakenRequests {
  std::vector<ReceivedFrame> frames;
  std::uint64_t seen = 0;
};

class VirtualRegister {
 public:
  // How many of the latest requests it keeps by default: what any test looks back on, and a
  // fixed amount of memory however long a peer floods it.
  static constexpr std::size_t kDefaultHistory = 4096;

  // Keeps the latest `history` requests; 0 keeps none.
  explicit VirtualRegister(RegisterConfig config = {}, std::size_t history = kDefaultHistory);
  ~VirtualRegister();
  VirtualRegister(const VirtualRegister&) = delete;
  VirtualRegister& operator=(const VirtualRegister&) = delete;

  // The device the program under test opens.
  const std::string& SlavePath() const;
  // Takes effect from the next request.
  void Configure(RegisterConfig config);
  // The request frames kept (the latest ones seen), in order.
  std::vector<ReceivedFrame> Requests() const;
  void ClearRequests();
  // The frames kept, handed over and forgotten.
  TakenRequests TakeRequests();
  // How many request frames it has seen in all, kept or not.
  std::uint64_t RequestCount() const;
  // How many bytes it has read from the line in all.
  std::uint64_t BytesRead() const;
  // How many times a quiet line made it give up an unfinished frame.
  std::uint64_t FramesGivenUp() const;

  // Puts a memory image's KKM number for a table version where the program will read it: in
  // memory (grown as needed) for 300 to 310, into kkmNumber for 400. Throws std::invalid_argument
  // for a table version that keeps no number.
  static void PutKkmNumber(RegisterConfig& config, int tableVersion,
                           const std::vector<std::uint8_t>& number);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
