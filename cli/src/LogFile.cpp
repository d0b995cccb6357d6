#include "LogFile.h"

#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "Messages.h"
#include "text/Charset.h"

#ifdef _WIN32
#include "serial/MiniCom.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

#include "Messages.h"
#endif

namespace {

#ifdef _WIN32

std::string Reason(DWORD code) {
  std::string text = SysErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? Fill(tr("error {1}"), {std::to_string(code)}) : text;
}

#else

std::string Reason(int err) { return text::SystemToUtf8(std::generic_category().message(err)); }

// A link is followed only when it belongs to the caller or to root: anyone else's may have been
// planted to send the caller's writes elsewhere (a root-only directory), in /tmp or in any other
// directory that user may write, whatever the system's own protected_symlinks says.
bool Trusted(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// The names between the slashes, "" and "." left out.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    const std::string name = path.substr(from, to - from);
    if (!name.empty() && name != ".") names.push_back(name);
    from = to + 1;
  }
  return names;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The file at `path` opened for appending, or the reason it may not be used.
struct Opened {
  int fd = -1;
  std::string reason;
};

// The path is walked a name at a time from a directory already open, never through a link of
// another user, and a link swapped in between the look and the open is caught by O_NOFOLLOW: the
// name is looked at again.
Opened OpenForAppend(const std::string& path) {
  static const char kNotRegular[] = N_("not a regular file");
  constexpr int kMaxLinks = 40;  // as the kernel allows
  constexpr int kMaxSwaps = 3;
  if (path.empty()) return {-1, Reason(ENOENT)};
  if (path.back() == '/') return {-1, Reason(EISDIR)};
  const int dirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Descriptor dir(::open(path[0] == '/' ? "/" : ".", dirFlags));
  std::string walked =
      path[0] == '/' ? "/" : "";  // the directory reached, as the user would name it
  std::deque<std::string> rest = Components(path);
  int links = 0;
  int swaps = 0;
  while (!rest.empty()) {
    if (dir.Get() < 0) return {-1, Reason(errno)};
    const std::string name = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    const std::string here = walked + name;
    struct stat st {};
    if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return {-1, Reason(errno)};
      st.st_mode = S_IFREG;  // to be made
    } else if (S_ISLNK(st.st_mode)) {
      if (!Trusted(st))
        return {-1, Fill(tr("{1} is a symbolic link of another user, not followed"), {here})};
      if (++links > kMaxLinks) return {-1, Reason(ELOOP)};
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(dir.Get(), name.c_str(), target, sizeof target);
      if (n < 0) return {-1, Reason(errno)};
      const std::string to(target, static_cast<std::size_t>(n));
      if (to.empty() || (last && to.back() == '/'))
        return {-1, Reason(to.empty() ? ENOENT : EISDIR)};
      const std::deque<std::string> names = Components(to);
      rest.insert(rest.begin(), names.begin(), names.end());
      if (to[0] == '/') {
        dir.Reset(::open("/", dirFlags));
        walked = "/";
      }
      if (rest.empty()) return {-1, Reason(EISDIR)};  // a link to "/" or "."
      continue;
    }
    if (!last) {
      const int next = ::openat(dir.Get(), name.c_str(), dirFlags);
      if (next < 0) {
        if ((errno != ELOOP && errno != ENOTDIR) || !S_ISDIR(st.st_mode) || ++swaps > kMaxSwaps)
          return {-1, Reason(S_ISDIR(st.st_mode) ? errno : ENOTDIR)};
        rest.push_front(name);  // made a link since: looked at again
        continue;
      }
      dir.Reset(next);
      walked = here + "/";
      continue;
    }
    // Nothing but a regular file is opened: opening a device or a FIFO may block or act.
    if (S_ISDIR(st.st_mode)) return {-1, Reason(EISDIR)};
    if (!S_ISREG(st.st_mode)) return {-1, tr(kNotRegular)};
    const int flags =
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    Descriptor fd(::openat(dir.Get(), name.c_str(), flags, 0666));
    if (fd.Get() < 0) {
      if (errno != ELOOP || ++swaps > kMaxSwaps) return {-1, Reason(errno)};
      rest.push_front(name);
      continue;
    }
    // What was opened is what counts: a file swapped for a FIFO after the look is refused here.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {-1, tr(kNotRegular)};
    return {fd.Release(), {}};
  }
  return {-1, Reason(EISDIR)};  // "/", ".", ".."
}

#endif

}  // namespace

#ifdef _WIN32

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  file_ = CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    problem_ = Fill(tr("cannot open the log {1}: {2}"), {path_, Reason(GetLastError())});
    return;
  }
  // A pipe or a device would block or act on the writes: only a file on disk is a log.
  if (GetFileType(file_) != FILE_TYPE_DISK) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    problem_ = Fill(tr("cannot open the log {1}: {2}"), {path_, tr("not a regular file")});
    return;
  }
  opened_ = true;
}

LogFile::~LogFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void LogFile::Append(const std::string& line) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (!opened_ || !problem_.empty()) return;
  std::string text;  // text mode: CR LF on disk
  for (char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
  DWORD done = 0;
  if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) ||
      done != text.size())
    problem_ = Fill(tr("cannot write the log {1}: {2}"), {path_, Reason(GetLastError())});
}

#else

LogFile::LogFile(std::string path) : path_(std::move(path)) {
  const Opened opened = OpenForAppend(path_);
  if (opened.fd < 0) {
    problem_ = Fill(tr("cannot open the log {1}: {2}"), {path_, opened.reason});
    return;
  }
  fd_ = opened.fd;
  opened_ = true;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::Append(const std::string& line) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (!opened_ || !problem_.empty()) return;
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + sent, line.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk, a file-size limit, an I/O error: the rest of the log is lost, and said so.
      problem_ = Fill(tr("cannot write the log {1}: {2}"), {path_, Reason(n < 0 ? errno : ENOSPC)});
      return;
    }
  }
}

#endif

bool LogFile::Usable() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return opened_ && problem_.empty();
}

std::string LogFile::Warning() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return problem_;
}
