/*
 * Sets up a raw pseudo-terminal pair in the constructor and reads back the speed a client has
 * chosen. The master must be granted and unlocked before the slave can be opened, and the slave's
 * settings are then the line's settings.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

#include "LineSpeed.h"

namespace sim {

namespace {

// Reads errno, so nothing may come between the failed call and this.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
  if (!master_.Valid()) Fail("posix_openpt");
  // Not to be inherited by programs started while the register runs.
  if (::fcntl(master_.Get(), F_SETFD, FD_CLOEXEC) != 0) Fail("fcntl FD_CLOEXEC");
  // Replies are written with poll, so a client that does not read cannot block the register.
  const int flags = ::fcntl(master_.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(master_.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
    Fail("fcntl O_NONBLOCK");
  if (::grantpt(master_.Get()) != 0) Fail("grantpt");
  if (::unlockpt(master_.Get()) != 0) Fail("unlockpt");
  char name[128];
  const int rc = ::ptsname_r(master_.Get(), name, sizeof name);
  // ptsname_r returns its error number, so Fail is not used here.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "ptsname_r");
  slavePath_ = name;

  slave_ = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_.Valid()) Fail("open slave");
  termios tio{};
  if (::tcgetattr(slave_.Get(), &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  // cfmakeraw leaves stop bits and hardware flow control alone, so they are cleared here.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  if (::tcsetattr(slave_.Get(), TCSANOW, &tio) != 0) Fail("tcsetattr");
}

unsigned PseudoTerminal::LineSpeed() const {
  termios tio{};
  if (::tcgetattr(slave_.Get(), &tio) != 0) return 0;
  const unsigned out = BaudOf(::cfgetospeed(&tio));
  // The input speed is asked only when the output speed is not in the table.
  return out != 0 ? out : BaudOf(::cfgetispeed(&tio));
}

}  // namespace sim
