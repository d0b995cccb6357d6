// Opening a pseudo-terminal, for every test and the benchmark.
#pragma once

#include <string>

// Both sides of a new pseudo-terminal, close-on-exec; the caller closes them.
struct PtyEnds {
  int master = -1;
  int slave = -1;
  std::string path;  // the slave side's device
};

// `raw`: the slave side passes bytes as written; otherwise it stays as a fresh device is (cooked,
// echoing). `slaveFlags` are added to the flags the slave side is opened with (O_NONBLOCK).
PtyEnds OpenPty(bool raw, int slaveFlags = 0);
