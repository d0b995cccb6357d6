/*
 * Writes the content to a newly created temporary file beside the target and renames it over the
 * target, once with Windows calls and once with POSIX ones. Each step runs only if the one before
 * it worked. After a failure the temporary file is deleted and the error that stopped the work is
 * returned as text.
 */
#include "AtomicFile.h"

#include "FileErrorText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

#ifndef _WIN32

namespace {

// Every byte of `content`, or the error number of the write that failed.
int WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // A signal arrived before anything was written, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write may take only part: if 4 of 10 bytes went, the next call offers the other 6.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

#endif

#ifdef _WIN32

std::string ReplaceFileWhole(const std::string& path, const std::string& content) {
  // CREATE_NEW never takes over another's file: a name in use is passed over for the next one.
  const std::string base = path + ".tmp" + std::to_string(GetCurrentProcessId()) + ".";
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string temp;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = base + std::to_string(attempt);
    file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    // Only a name in use is worth another try; other errors end the search.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return FileErrorText(GetLastError());
  DWORD written = 0;
  const bool wrote =
      content.empty() ||
      (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
       written == content.size());
  // Read before CloseHandle and DeleteFileA, which can overwrite it.
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!wrote) {
    DeleteFileA(temp.c_str());
    return FileErrorText(writeError);
  }
  if (!MoveFileExA(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD moveError = GetLastError();
    DeleteFileA(temp.c_str());
    return FileErrorText(moveError);
  }
  return {};
}

#else

std::string ReplaceFileWhole(const std::string& path, const std::string& content) {
  std::vector<char> temp(path.begin(), path.end());
  // mkostemp needs the six X's last and overwrites them in place, hence a writable, NUL-ended
  // buffer.
  for (const char c : std::string(".tmpXXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FileErrorText(errno);
  // mkostemp's file is the owner's alone; the collector reading it runs as another user.
  int err = ::fchmod(fd, 0644) != 0 ? errno : WriteAll(fd, content);
  // Closing can report a late write error, but an earlier error is kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.data(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.data());
    return FileErrorText(err);
  }
  return {};
}

#endif
