#pragma once

#include <string>
#include <vector>

// A fresh directory, removed with everything in it when the test ends (TempDir.cpp here,
// tests/windows/TempDirWin32.cpp for the Windows test programs).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// POSIX builds only.
std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a directory but those starting with a dot, in the directory's order.
std::vector<std::string> DirectoryEntries(const std::string& dir);
