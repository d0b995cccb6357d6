#include "PortKind.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "Messages.h"

std::string PortKindWords(const std::string& device) {
#ifndef _WIN32
  // Followed as the open followed it: a by-id name's link leads to what was opened.
  struct stat found {};
  if (::stat(device.c_str(), &found) == 0) {
    if (S_ISREG(found.st_mode)) return tr("a regular file");
    if (S_ISFIFO(found.st_mode)) return tr("a FIFO (a named pipe)");
    if (S_ISCHR(found.st_mode)) return tr("a device that is no terminal");
    if (S_ISBLK(found.st_mode)) return tr("a block device (a disk)");
  }
#else
  (void)device;
#endif
  return tr("it takes no terminal settings");
}
