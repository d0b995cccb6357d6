// Opening and closing devices, time-outs, purging and line signals of the Win32 serial calls over
// POSIX. The line settings are in CommState.cpp, reading and writing in CommIo.cpp.
#include "platform/win32_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "Emulated.h"
#include "OpenPorts.h"
#include "PortClaim.h"
#include "PortRecord.h"
#include "platform/DevicePath.h"

namespace win32posix {

PortRecord* PortOf(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    Fail(EBADF);
    return nullptr;
  }
  return static_cast<PortRecord*>(h);
}

BOOL Fail(int err) {
  SetLastError(static_cast<DWORD>(err));
  return FALSE;
}

bool IsTerminal(const PortRecord& port) {
  termios tio{};
  if (tcgetattr(port.fd, &tio) == 0) return true;
  Fail(errno);
  return false;
}

BOOL ClearModemLines(int fd, int lines) {
  if (ioctl(fd, TIOCMBIC, &lines) == 0) return TRUE;
  // A pseudo-terminal has no modem lines: there is nothing to change, as on a three-wire cable.
  if (errno == ENOTTY || errno == EINVAL) return TRUE;
  return Fail(errno);
}

}  // namespace win32posix

using win32posix::Fail;
using win32posix::PortOf;
using win32posix::PortRecord;

namespace {

// Closes a descriptor unless it was handed on.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int release() { return std::exchange(fd_, -1); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A freshly opened port on Windows raises DTR and RTS and has the usual flow-control limits.
DCB InitialSettings() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  return dcb;
}

// Lets go of a claimed port unless the open got through: every early return below undoes it.
class ClaimGuard {
 public:
  explicit ClaimGuard(PortRecord* port) : port_(port) {}
  ~ClaimGuard() {
    if (port_ != nullptr) win32posix::UnclaimPort(*port_);
  }
  ClaimGuard(const ClaimGuard&) = delete;
  ClaimGuard& operator=(const ClaimGuard&) = delete;
  void Keep() { port_ = nullptr; }

 private:
  PortRecord* port_;
};

HANDLE FailOpen(int err) {
  Fail(err);
  return INVALID_HANDLE_VALUE;
}

// A claimed terminal's line made raw and exclusive under its own lock (a driver call that never
// returns holds only this line), noting what it changed so that exactly that is put back. Gives 0
// or the error number.
int SetUpLine(PortRecord& port) {
  win32posix::LineChange change(port);
  if (!change.Allowed()) return ECANCELED;
  termios tio = port.found;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;  // a three-wire line has no carrier to wait for
  // VMIN 1: an empty line answers a non-blocking read with EAGAIN, so 0 means end of input.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  // Each noted before it is made: a stop signal that cuts the change short on this thread puts
  // back what may have changed (putting back what did not is no change).
  port.lineChanged = true;
  if (tcsetattr(port.fd, TCSANOW, &tio) != 0) {
    const int err = errno;
    port.lineChanged = false;
    return err;
  }
  port.exclusiveOurs = true;
  if (ioctl(port.fd, TIOCEXCL) != 0) {
    const int err = errno;
    port.exclusiveOurs = false;
    tcsetattr(port.fd, TCSANOW, &port.found);
    port.lineChanged = false;
    return err;
  }
  // The driver's line-error counts at the open: ClearCommError tells what came since.
  serial_icounter_struct counts{};
  if (ioctl(port.fd, TIOCGICOUNT, &counts) == 0) port.counted = counts;
  return 0;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security, DWORD creation,
                   DWORD flags, HANDLE templateFile) {
  if (name == nullptr) return FailOpen(EINVAL);
  if (!win32posix::IsEmulatedOpen(access, shareMode, security, creation, flags, templateFile))
    return FailOpen(ERROR_INVALID_PARAMETER);
  const auto path = win32posix::DevicePath(name);
  if (!path) return FailOpen(ENOENT);

  // Non-blocking: ReadFile and WriteFile wait in poll() with their own time-outs.
  FdGuard fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return FailOpen(errno);

  // The lock holds against every other open, root's too and from any process that takes it;
  // TIOCEXCL below only turns away non-root openers, but does so before they can touch the line.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return FailOpen(errno == EWOULDBLOCK ? EBUSY : errno);

  termios found{};
  const bool terminal = tcgetattr(fd.get(), &found) == 0;
  if (!terminal && errno != ENOTTY) return FailOpen(errno);
  // Anything but a terminal (a plain file) opens as a file: its comm calls fail with ENOTTY.

  auto port = std::make_unique<PortRecord>();
  port->fd = fd.get();
  port->terminal = terminal;
  port->found = found;
  port->kept = InitialSettings();
  if (terminal) {
    // Nothing on the line changes before the port is this process's; a claim that fails, or a
    // set-up after it, leaves nothing behind (the guard lets go with the line's lock free).
    if (const int err = win32posix::ClaimPort(*port, *path)) return FailOpen(err);
    ClaimGuard claim(port.get());
    if (const int err = SetUpLine(*port)) return FailOpen(err);
    claim.Keep();
  }
  fd.release();
  // The handle is the record's address: ownership goes out through this C-style interface here
  // and comes back into a unique_ptr in CloseHandle.
  return port.release();
}

BOOL CloseHandle(HANDLE h) {
  std::unique_ptr<PortRecord> port(PortOf(h));
  if (!port) return FALSE;
  {
    // What the open claimed goes (after a release it has gone already). The line's settings stay
    // as they are, as on Windows: putting back what the open found is the port owner's part
    // (platform/SettingsAtOpen.h), or a release's.
    win32posix::LineChange change(*port);
    // A release under way that has not come to this line yet would find it closed: the close does
    // its part for it.
    if (!change.Allowed()) win32posix::PutSettingsFound(*port);
    win32posix::ClearExclusive(*port);
    // Closed under the line's lock, so that a release sees the descriptor open or none at all.
    ::close(port->fd);  // also drops the lock
    port->fd = -1;
  }
  // The lock file goes once the device is closed, and while the record is still tracked: a stop
  // in between finds it.
  win32posix::DropLockFile(*port);
  // Untracked with the line's lock free, as a release may hold the registry waiting for it.
  win32posix::Untrack(port.get());
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (timeouts == nullptr) return Fail(EINVAL);
  if (!win32posix::IsTerminal(*port)) return FALSE;
  *timeouts = port->timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (timeouts == nullptr) return Fail(EINVAL);
  if (!win32posix::IsTerminal(*port)) return FALSE;
  if (!win32posix::IsEmulatedTimeouts(*timeouts)) return Fail(ERROR_INVALID_PARAMETER);
  port->timeouts = *timeouts;
  return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (!win32posix::IsEmulatedPurge(flags)) return Fail(ERROR_INVALID_PARAMETER);
  if (!win32posix::IsTerminal(*port)) return FALSE;
  // Nothing is ever pending in the background here, so the abort flags have nothing to stop.
  const bool tx = (flags & PURGE_TXCLEAR) != 0;
  const bool rx = (flags & PURGE_RXCLEAR) != 0;
  if (!tx && !rx) return TRUE;
  const int queue = tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH;
  if (tcflush(port->fd, queue) != 0) return Fail(errno);
  return TRUE;
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (!win32posix::IsEmulatedErrorQuery(errors, stat)) return Fail(ERROR_INVALID_PARAMETER);
  if (!win32posix::IsTerminal(*port)) return FALSE;
  serial_icounter_struct now{};
  if (ioctl(port->fd, TIOCGICOUNT, &now) != 0) return Fail(errno);
  // A driver that had no counts at the open has none to compare with.
  if (!port->counted) return Fail(ENOTTY);
  const serial_icounter_struct& then = *port->counted;
  *errors = (now.brk != then.brk ? CE_BREAK : 0u) | (now.frame != then.frame ? CE_FRAME : 0u) |
            (now.parity != then.parity ? CE_RXPARITY : 0u) |
            (now.overrun != then.overrun ? CE_OVERRUN : 0u) |
            (now.buf_overrun != then.buf_overrun ? CE_RXOVER : 0u);
  port->counted = now;
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE h, DWORD func) {
  PortRecord* port = PortOf(h);
  if (port == nullptr) return FALSE;
  if (!win32posix::IsTerminal(*port)) return FALSE;
  if (!win32posix::IsEmulatedEscape(func)) return Fail(ERROR_INVALID_PARAMETER);
  return win32posix::ClearModemLines(port->fd, func == CLRDTR ? TIOCM_DTR : TIOCM_RTS);
}
