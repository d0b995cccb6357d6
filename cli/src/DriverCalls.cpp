/*
 * Keeps the start of the driver call under way in one atomic, written by the thread running the
 * check and read by the scan through Since(). WithDriverCallsTimed marks the whole opening and
 * wraps the line in a TimedLine, which marks the later calls. Nothing here interrupts a call: the
 * reader compares the start with its limit.
 */
#include "DriverCalls.h"

#include <algorithm>
#include <string>
#include <utility>

#include "serial/MiniCom.h"

// Only the outermost Call sets and clears the mark: a SetState three seconds into an opening
// leaves the opening's start in place. The test and the store are separate steps, so one
// DriverCalls takes calls from one thread at a time.
DriverCalls::Call::Call(DriverCalls& calls) : calls_(calls), outer_(calls.since_ == kNone) {
  // A clock reading of 0 would read as no call: one tick later is as good.
  if (outer_) calls_.since_ = std::max(Clock::now().time_since_epoch().count(), kNone + 1);
}

DriverCalls::Call::~Call() {
  if (outer_) calls_.since_ = kNone;
}

std::optional<DriverCalls::Clock::time_point> DriverCalls::Since() const {
  // Loaded once: the call may end between the test and the use, and a second load could then
  // return kNone as a start long past.
  const Clock::rep since = since_;
  if (since == kNone) return std::nullopt;
  return Clock::time_point(Clock::duration(since));
}

namespace {

// The line as it is, each call but a read or a write timed; its close too.
class TimedLine : public SerialLine {
 public:
  TimedLine(std::unique_ptr<SerialLine> line, DriverCalls& calls)
      : line_(std::move(line)), calls_(calls) {}
  ~TimedLine() override {
    const DriverCalls::Call call(calls_);
    // Closed here, while the mark stands; left to the member's own destruction, the close would
    // come after the mark was cleared.
    line_.reset();
  }

  bool Read(void* buffer, std::uint32_t count, std::uint32_t& done) override {
    return line_->Read(buffer, count, done);
  }
  bool Write(const void* data, std::uint32_t count, std::uint32_t& done) override {
    return line_->Write(data, count, done);
  }
  bool GetState(DCB& dcb) override {
    return Timed([&] { return line_->GetState(dcb); });
  }
  bool SetState(DCB& dcb) override {
    return Timed([&] { return line_->SetState(dcb); });
  }
  bool GetTimeouts(COMMTIMEOUTS& t) override {
    return Timed([&] { return line_->GetTimeouts(t); });
  }
  bool SetTimeouts(COMMTIMEOUTS& t) override {
    return Timed([&] { return line_->SetTimeouts(t); });
  }
  bool Purge(std::uint32_t flags) override {
    return Timed([&] { return line_->Purge(flags); });
  }
  bool Escape(std::uint32_t func) override {
    return Timed([&] { return line_->Escape(func); });
  }
  bool LineErrors(std::uint32_t& errors) override {
    return Timed([&] { return line_->LineErrors(errors); });
  }
  Sentence FailureReason() const override { return line_->FailureReason(); }
  HANDLE Handle() const override { return line_->Handle(); }

 private:
  template <typename Fn>
  bool Timed(Fn call) {
    const DriverCalls::Call timed(calls_);
    return call();
  }

  std::unique_ptr<SerialLine> line_;
  DriverCalls& calls_;
};

}  // namespace

PortToCheck WithDriverCallsTimed(PortToCheck port, DriverCalls& calls) {
  // A refused port has an empty open; wrapping it would make it look like one that can be opened.
  if (!port.open) return port;
  port.open = [open = std::move(port.open), &calls](CMiniCom& com, LinkCheckTrace* trace) {
    com.WrapLines([&calls](std::unique_ptr<SerialLine> line) -> std::unique_ptr<SerialLine> {
      return std::make_unique<TimedLine>(std::move(line), calls);
    });
    const DriverCalls::Call call(calls);
    open(com, trace);
  };
  return port;
}
