// A scan's event log: the records of many ports in one file, each after the name of its port
// ("/dev/ttyUSB0: 2026:4:7 9:5:3 DevNum=0, ..."), so that a record can be told apart from the
// others. A single check's records stay as they are, without it.
#pragma once

#include <string>

#include "device/Velbo.h"

class PortLogSink : public CVelboLogSink {
 public:
  // `port` as given to the scan; its control characters are escaped so a record stays one line.
  PortLogSink(CVelboLogSink& target, const std::string& port);
  void Append(const std::string& line) override;

 private:
  CVelboLogSink& target_;
  std::string prefix_;
};
