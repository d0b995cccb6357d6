#include "PortLogSink.h"

#include "TerminalText.h"

PortLogSink::PortLogSink(CVelboLogSink& target, const std::string& port)
    : target_(target), prefix_(Printable(port, false) + ": ") {}

void PortLogSink::Append(const std::string& line) {
  try {
    target_.Append(prefix_ + line);
  } catch (...) {
    // As the sink's contract says: a lost line never turns into an error (memory ran out here).
  }
}
