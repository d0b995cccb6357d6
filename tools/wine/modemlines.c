/* Modem lines for pseudo-terminals, preloaded into Wine.
 *
 * A pty has no modem lines: TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC fail with ENOTTY, so Wine's
 * EscapeCommFunction(CLRDTR/SETDTR/...) and GetCommModemStatus fail with ERROR_NOT_SUPPORTED,
 * and GetCommState reports DTR and RTS as enabled whatever was set. A real UART keeps the lines
 * it was given; this library plays that part: when the real call fails with ENOTTY or EINVAL it
 * answers success from a per-descriptor record of the lines. A descriptor that really has the
 * lines (a real serial port) is passed through untouched.
 *
 * Built and preloaded by tools/wine/wine.sh, once for 64-bit and once for 32-bit Wine processes.
 * A 32-bit glibc built with 64-bit time (as Wine's i386 build is) calls __ioctl_time64 in place
 * of ioctl, so the 32-bit build answers that name too.
 * Trace: VELBO_MODEMLINES_TRACE=1 prints each answered call on stderr.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

/* Lines a port shows right after it is opened: the driver raises DTR and RTS. */
#define LINES_AT_OPEN (TIOCM_DTR | TIOCM_RTS)
/* Lines a program may drive; the rest (CTS, DSR, CD, RI) are inputs, never on for a bare pty. */
#define OUTPUT_LINES (TIOCM_DTR | TIOCM_RTS)
#define MAX_FDS 4096

/* Per-descriptor record. The device number tells a reused descriptor from the one recorded.
 * An LD_PRELOAD library has no object to hang this on, hence the file-level table. */
struct lines {
  int known;
  dev_t rdev;
  ino_t ino;
  int bits;
};

static struct lines table[MAX_FDS];
static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;

static int tracing(void) {
  static int state = -1;
  if (state < 0) {
    const char* v = getenv("VELBO_MODEMLINES_TRACE");
    state = v && *v && *v != '0';
  }
  return state;
}

static const char* request_name(unsigned long request) {
  switch (request) {
    case TIOCMGET:
      return "TIOCMGET";
    case TIOCMSET:
      return "TIOCMSET";
    case TIOCMBIS:
      return "TIOCMBIS";
    default:
      return "TIOCMBIC";
  }
}

/* Answers a modem-line request from the record; returns 0, or -1 with errno when it cannot. */
static int emulate(int fd, unsigned long request, int* arg) {
  struct stat st;
  if (fd < 0 || fd >= MAX_FDS || !arg || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    errno = ENOTTY;
    return -1;
  }
  pthread_mutex_lock(&table_lock);
  struct lines* l = &table[fd];
  if (!l->known || l->rdev != st.st_rdev || l->ino != st.st_ino) {
    l->known = 1;
    l->rdev = st.st_rdev;
    l->ino = st.st_ino;
    l->bits = LINES_AT_OPEN;
  }
  switch (request) {
    case TIOCMGET:
      *arg = l->bits;
      break;
    case TIOCMSET:
      l->bits = *arg & OUTPUT_LINES;
      break;
    case TIOCMBIS:
      l->bits |= *arg & OUTPUT_LINES;
      break;
    case TIOCMBIC:
      l->bits &= ~*arg;
      break;
  }
  int now = l->bits;
  pthread_mutex_unlock(&table_lock);
  if (tracing())
    fprintf(stderr, "modemlines: fd %d %s 0x%x -> lines 0x%x\n", fd, request_name(request),
            request == TIOCMGET ? now : *arg, now);
  return 0;
}

/* The call through to the next `name` (the C library's), answering the modem-line requests it
 * refuses for a pty. */
static int modem_ioctl(const char* name, ioctl_fn* next, int fd, unsigned long request, void* arg) {
  if (!*next) *next = (ioctl_fn)dlsym(RTLD_NEXT, name);
  if (!*next) {
    errno = ENOSYS;
    return -1;
  }
  int rc = (*next)(fd, request, arg);
  if (rc == -1 && (errno == ENOTTY || errno == EINVAL) &&
      (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)) {
    int saved = errno;
    if (emulate(fd, request, (int*)arg) == 0) return 0;
    errno = saved;
  }
  return rc;
}

int ioctl(int fd, unsigned long request, ...) {
  static ioctl_fn next;
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return modem_ioctl("ioctl", &next, fd, request, arg);
}

#if defined(__i386__)
int __ioctl_time64(int fd, unsigned long request, ...);
int __ioctl_time64(int fd, unsigned long request, ...) {
  static ioctl_fn next;
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return modem_ioctl("__ioctl_time64", &next, fd, request, arg);
}
#endif
