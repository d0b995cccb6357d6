#include "LogFile.h"

#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "Messages.h"

#ifdef _WIN32
#include "serial/MiniCom.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifdef _WIN32

std::string Reason(DWORD code) {
  std::string text = SysErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? Fill(tr("error {1}"), {std::to_string(code)}) : text;
}

#else

std::string Reason(int err) { return std::generic_category().message(err); }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rule of the kernel's protected_symlinks, whatever the machine's own setting: in a sticky,
// world-writable directory (/tmp) a link is followed only when it belongs to the one who follows
// it or to the directory's owner; anyone else's may have been planted to redirect the writes.
bool MayFollow(const std::string& path, const struct stat& link) {
  struct stat dir {};
  if (::stat(DirectoryOf(path).c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The file at `path` opened for appending, or the reason it may not be used.
struct Opened {
  int fd = -1;
  std::string reason;
};

Opened OpenForAppend(const std::string& path) {
  static const char kNotRegular[] = N_("not a regular file");
  // A link swapped in between the look and the open is caught by O_NOFOLLOW: look again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        if (!MayFollow(path, st))
          return {-1,
                  tr("a symbolic link of another user in a shared sticky directory, not followed")};
        // Nothing but a regular file is opened: opening a device or a FIFO may block or act.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
          return {-1, S_ISDIR(st.st_mode) ? Reason(EISDIR) : tr(kNotRegular)};
      } else if (!S_ISREG(st.st_mode)) {
        return {-1, S_ISDIR(st.st_mode) ? Reason(EISDIR) : tr(kNotRegular)};
      } else {
        flags |= O_NOFOLLOW;
      }
    } else if (errno == ENOENT) {
      flags |= O_NOFOLLOW;
    } else {
      return {-1, Reason(errno)};
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) continue;
      return {-1, Reason(errno)};
    }
    // What was opened is what counts: a file swapped for a FIFO after the look is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {-1, tr(kNotRegular)};
    }
    return {fd, {}};
  }
  return {-1, Reason(ELOOP)};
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
