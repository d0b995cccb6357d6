#include "TextOutput.h"

#include <cerrno>
#include <chrono>

#include "TerminalText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Straight to stderr's descriptor, past the C library's buffer and its lock.
void WriteRaw(const std::string& text) {
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
#else
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + sent, text.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // nobody to tell when stderr is gone
    }
  }
#endif
}

// Writes all of `text` and flushes, so that the order of stdout and stderr is kept: 0, or the
// system's error number when it could not.
int WriteText(std::FILE* out, const std::string& text) {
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

TextOutput::TextOutput(TextEncoding encoding) : encoding_(encoding) {}

std::string TextOutput::Escaped(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines) text += PrintableIn(line, encoding_) + "\n";
  return text;
}

int TextOutput::Out(const std::vector<std::string>& lines) { return Write(stdout, Escaped(lines)); }

int TextOutput::Err(const std::vector<std::string>& lines) { return Write(stderr, Escaped(lines)); }

int TextOutput::OutJson(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return Write(stdout, text);
}

int TextOutput::Write(std::FILE* out, const std::string& text) {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  return WriteText(out, text);
}

void TextOutput::ShowProgress(const std::string& line) {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  std::string text = PrintableIn(line, encoding_);
  const std::size_t length = text.size();
  const std::size_t shown = progressShown_;
  if (length < shown) text.append(shown - length, ' ');
  WriteText(stderr, "\r" + text);
  progressShown_ = length;
}

void TextOutput::ClearProgress() {
  const std::lock_guard<std::timed_mutex> lock(mutex_);
  const std::size_t shown = progressShown_;
  if (shown == 0) return;
  WriteText(stderr, "\r" + std::string(shown, ' ') + "\r");
  progressShown_ = 0;
}

void TextOutput::Stop(const std::string& line) {
  const bool locked = mutex_.try_lock_for(std::chrono::milliseconds(200));
  std::string text;
  const std::size_t shown = progressShown_;
  if (shown != 0) text = "\r" + std::string(shown, ' ') + "\r";
  text += PrintableIn(line, encoding_) + "\n";
  WriteRaw(text);
  // Whoever comes next finds nothing on the progress line: the stop line ended it.
  progressShown_ = 0;
  if (locked) mutex_.unlock();
}
