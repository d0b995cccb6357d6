/*
 * Answers requests on the caller's own thread and turns waiting into arithmetic. Receive cuts the
 * bytes into frames, gets each reply from Respond and queues it byte by byte with its pause; Send
 * later takes bytes off that queue and charges their pauses to the read's time budget. There is no
 * lock, so calls must not overlap.
 */
#include "sim/InProcessRegister.h"

#include <chrono>
#include <deque>

#include "FrameAssembler.h"
#include "Respond.h"

namespace sim {

namespace {

struct TimedByte {
  std::uint8_t byte;
  std::chrono::microseconds pause;  // what is left of the pause before it
};

}  // namespace

struct InProcessRegister::Impl {
  RegisterConfig config;
  FrameAssembler assembler;
  std::deque<TimedByte> outgoing;  // reply bytes not read yet
  std::vector<ReceivedFrame> requests;
};

InProcessRegister::InProcessRegister(RegisterConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
}

InProcessRegister::~InProcessRegister() = default;

void InProcessRegister::Configure(RegisterConfig config) { impl_->config = std::move(config); }

void InProcessRegister::Receive(const std::vector<std::uint8_t>& bytes, unsigned speed) {
  for (const AssembledFrame& frame : impl_->assembler.Feed(bytes.data(), bytes.size())) {
    // Respond counts down a fault's `times` in this config, so a new Configure starts the counts
    // afresh.
    const std::optional<Transmission> tx = Respond(impl_->config, frame, speed);
    impl_->requests.push_back(ReceivedFrame{frame.bytes, speed, tx.has_value()});
    if (!tx) continue;
    const std::chrono::microseconds pace =
        impl_->config.pace ? ByteTime(speed) : std::chrono::microseconds{0};
    for (std::size_t i = 0; i < tx->bytes.size(); ++i)
      impl_->outgoing.push_back(TimedByte{tx->bytes[i], tx->pauseBefore[i] + pace});
  }
}

std::vector<std::uint8_t> InProcessRegister::Send(std::size_t max, unsigned totalMs,
                                                  unsigned intervalMs) {
  std::chrono::microseconds left = std::chrono::milliseconds(totalMs);
  const std::chrono::microseconds interval = std::chrono::milliseconds(intervalMs);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < max && !impl_->outgoing.empty()) {
    TimedByte& next = impl_->outgoing.front();
    // The wait between bytes counts only once one has come.
    const bool stalls = intervalMs != 0 && !bytes.empty() && next.pause > interval;
    if (stalls || next.pause > left) {
      // The time this read waited is taken off: a 50 ms pause met with 20 ms left keeps 30 for the
      // next read. Either amount is smaller than the pause, so it never goes negative.
      next.pause -= stalls && interval < left ? interval : left;
      break;
    }
    left -= next.pause;
    bytes.push_back(next.byte);
    impl_->outgoing.pop_front();
  }
  return bytes;
}

// A partly received request stays in the assembler.
void InProcessRegister::Discard() { impl_->outgoing.clear(); }

std::vector<ReceivedFrame> InProcessRegister::Requests() const { return impl_->requests; }

}  // namespace sim
