/* Preloaded into velbo7t-check by the tests: a driver that never answers on one device. Every call
 * named by VELBO7T_HANG_CALL ("open", "tcsetattr", "ioctl" or "close") on the path named by
 * VELBO7T_HANG_PATH (exactly as the program opens it), or on the descriptor opened from it, never
 * returns. Any other call goes through to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static atomic_int hung_fd = -1;

static int Asked(const char* call) {
  const char* asked = getenv("VELBO7T_HANG_CALL");
  return asked != NULL && strcmp(asked, call) == 0;
}

static int IsThePath(const char* path) {
  const char* hung = getenv("VELBO7T_HANG_PATH");
  return hung != NULL && path != NULL && strcmp(hung, path) == 0;
}

static int IsTheFd(int fd) { return fd >= 0 && fd == atomic_load(&hung_fd); }

/* The calling thread stays here for good; the process can still be ended around it. */
static void Hang(void) {
  for (;;) sleep(1000);
}

typedef int (*OpenFn)(const char*, int, ...);

static int Open(const char* name, const char* path, int flags, mode_t mode) {
  if (IsThePath(path) && Asked("open")) Hang();
  const OpenFn real = (OpenFn)dlsym(RTLD_NEXT, name);
  const int fd = real(path, flags, mode);
  if (fd >= 0 && IsThePath(path)) atomic_store(&hung_fd, fd);
  return fd;
}

#define OPEN_SHIM(NAME)                        \
  int NAME(const char* path, int flags, ...) { \
    mode_t mode = 0;                           \
    if (flags & (O_CREAT | __O_TMPFILE)) {     \
      va_list args;                            \
      va_start(args, flags);                   \
      mode = va_arg(args, mode_t);             \
      va_end(args);                            \
    }                                          \
    return Open(#NAME, path, flags, mode);     \
  }

OPEN_SHIM(open)
OPEN_SHIM(open64)

int __open_2(const char* path, int flags) { return Open("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return Open("open64", path, flags, 0); }

int tcsetattr(int fd, int when, const struct termios* tio) {
  if (IsTheFd(fd) && Asked("tcsetattr")) Hang();
  typedef int (*Fn)(int, int, const struct termios*);
  return ((Fn)dlsym(RTLD_NEXT, "tcsetattr"))(fd, when, tio);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (IsTheFd(fd) && Asked("ioctl")) Hang();
  typedef int (*Fn)(int, unsigned long, ...);
  return ((Fn)dlsym(RTLD_NEXT, "ioctl"))(fd, request, arg);
}

int close(int fd) {
  if (IsTheFd(fd) && Asked("close")) Hang();
  typedef int (*Fn)(int);
  return ((Fn)dlsym(RTLD_NEXT, "close"))(fd);
}
