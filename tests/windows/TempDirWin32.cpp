// TempDir on Windows: a folder under the system's temporary folder.
#include <windows.h>

#include "TempDir.h"

#include <stdexcept>

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  for (unsigned i = 0;; ++i) {
    path_ = std::string(base) + "velbo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(i);
    // Creating the folder is itself the test that the name is free: one already there moves on to
    // the next number.
    if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    // Another error, such as a missing parent folder, would repeat for every number, so it ends
    // the loop.
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make " + path_);
  }
}

TempDir::~TempDir() {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((path_ + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") DeleteFileA((path_ + "\\" + name).c_str());
    } while (FindNextFileA(find, &entry));
    // The search handle goes first, as an open one can keep the folder from being removed.
    FindClose(find);
  }
  RemoveDirectoryA(path_.c_str());
}
