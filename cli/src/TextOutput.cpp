#include "TextOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Straight to stderr's descriptor, past the C library's buffer and its lock, as much as it takes
// at once: a pipe nobody reads, a terminal whose output is held, never keep it waiting. Only calls
// that are safe in a signal handler.
void WriteRaw(const char* data, std::size_t size, bool console) {
#ifdef _WIN32
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (console) {
    wchar_t wide[1024];
    const int length = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), wide, 1024);
    if (length > 0) WriteConsoleW(handle, wide, static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr);
#else
  (void)console;
  struct stat seen {};
  if (fstat(STDERR_FILENO, &seen) != 0) return;  // nobody to tell when stderr is gone
  int fd = STDERR_FILENO;
  int sharedFlags = -1;  // the shared description's flags, when they had to be changed
  if (S_ISSOCK(seen.st_mode)) {
    for (std::size_t sent = 0; sent < size;) {
      const ssize_t n = send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (!(n < 0 && errno == EINTR)) {
        return;
      }
    }
    return;
  }
  if (S_ISFIFO(seen.st_mode) || S_ISCHR(seen.st_mode)) {
    // A description of its own that does not wait, so that the one stderr shares with other
    // programs keeps its flags. ENXIO: a pipe that nobody reads any more.
    fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) return;
    if (fd < 0) {
      // No /proc: the shared description does not wait for as long as this takes.
      fd = STDERR_FILENO;
      sharedFlags = fcntl(fd, F_GETFL);
      if (sharedFlags < 0 || fcntl(fd, F_SETFL, sharedFlags | O_NONBLOCK) != 0) return;
    }
  }
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::write(fd, data + sent, size - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;  // full (EAGAIN) or gone: what did not fit is not said
    }
  }
  if (sharedFlags >= 0) fcntl(fd, F_SETFL, sharedFlags);
  if (fd != STDERR_FILENO) close(fd);
#endif
}

// Writes all of `text` and flushes, so that the order of stdout and stderr is kept: 0, or the
// system's error number when it could not.
int WriteText(std::FILE* out, const std::string& text, bool console) {
#ifdef _WIN32
  if (console) {
    // A console is written in UTF-16: its code page (866, say) holds less than the text.
    std::fflush(out);
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    DWORD written = 0;
    const HANDLE handle = GetStdHandle(out == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (wide.empty() ||
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return 0;
    return EIO;
  }
#else
  (void)console;
#endif
  errno = 0;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) == 0 && written == text.size()) return 0;
  const int err = errno != 0 ? errno : EIO;
  std::clearerr(out);
  return err;
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TextOutput::TextOutput(TextEncoding encoding)
    : out_(OutputEncoding::For(encoding, OutputStream::Out)),
      err_(OutputEncoding::For(encoding, OutputStream::Err)) {}

std::string TextOutput::Escaped(const std::vector<std::string>& lines, const OutputEncoding& to) {
  std::string text;
  for (const std::string& line : lines) text += to.Bytes(to.Shown(line)) + "\n";
  return text;
}

int TextOutput::Out(const std::vector<std::string>& lines) {
  return Write(stdout, Escaped(lines, out_), out_.Console());
}

int TextOutput::Err(const std::vector<std::string>& lines) {
  return Write(stderr, Escaped(lines, err_), err_.Console());
}

int TextOutput::OutJson(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // UTF-8 for a file or a pipe; a Windows console is written in UTF-16, as for any other text.
  return Write(stdout, text, out_.Console());
}

int TextOutput::Write(std::FILE* out, const std::string& text, bool console) {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  return WriteText(out, text, console);
}

void TextOutput::ShowProgress(const std::string& line) {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  const std::string shownLine = err_.Shown(line);
  const std::size_t width = OutputEncoding::Width(shownLine);
  std::string text = err_.Bytes(shownLine);
  const std::size_t shown = progressShown_;
  if (width < shown) text.append(shown - width, ' ');
  WriteText(stderr, "\r" + text, err_.Console());
  progressShown_ = width;
}

void TextOutput::ClearProgress() {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  const std::size_t shown = progressShown_;
  if (shown == 0) return;
  WriteText(stderr, "\r" + std::string(shown, ' ') + "\r", err_.Console());
  progressShown_ = 0;
}

std::string TextOutput::StopText(const std::string& line) const {
  return err_.Bytes(err_.Shown(line)) + "\n";
}

void TextOutput::Stop(const std::string& line) {
  const std::string text = StopText(line);
  // Taken by trying, never by a timed wait: the lock's holder may be stuck on a full pipe, and a
  // timed wait is one that a thread checker cannot see taken.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  bool locked = mutex_.try_lock();
  while (!locked && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    locked = mutex_.try_lock();
  }
  StopNow(text);
  if (locked) mutex_.unlock();
}

void TextOutput::StopNow(const std::string& text) {
  // One write for the blanks and the line, in a buffer of its own: nothing here allocates.
  char buffer[1024];
  std::size_t size = 0;
  const std::size_t shown = progressShown_;
  if (shown != 0) {
    const std::size_t blanks = std::min(shown, sizeof buffer / 2);
    buffer[size++] = '\r';
    for (std::size_t i = 0; i < blanks; ++i) buffer[size++] = ' ';
    buffer[size++] = '\r';
  }
  const std::size_t length = std::min(text.size(), sizeof buffer - size);
  for (std::size_t i = 0; i < length; ++i) buffer[size++] = text[i];
  WriteRaw(buffer, size, err_.Console());
  // Whoever comes next finds nothing on the progress line: the stop line ended it.
  progressShown_ = 0;
}
