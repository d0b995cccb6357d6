/*
 * Opens a pseudo-terminal, the master first and then the slave by its name, and either returns
 * both ends or throws with neither left open.
 */
#include "PtyEnds.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace {

bool MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PtyEnds OpenPty(bool raw, int slaveFlags) {
  PtyEnds ends;
  ends.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // The slave cannot be opened until unlockpt has released it, so these steps must come before the
  // open below.
  if (ends.master >= 0 && grantpt(ends.master) == 0 && unlockpt(ends.master) == 0 &&
      ptsname_r(ends.master, name, sizeof name) == 0) {
    ends.path = name;
    ends.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | slaveFlags);
    if (ends.slave >= 0 && (!raw || MakeRaw(ends.slave))) return ends;
  }
  // Reached when any step failed; -1 marks an end that was not opened.
  if (ends.slave >= 0) ::close(ends.slave);
  if (ends.master >= 0) ::close(ends.master);
  throw std::runtime_error("no pseudo-terminal");
}
