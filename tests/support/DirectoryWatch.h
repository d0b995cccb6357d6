// Every change made in a directory (a file made, written, renamed or removed), seen through
// inotify: the kernel queues each as the call makes it, so what a call did is there when it ends.
#pragma once

#include <string>
#include <vector>

class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::string& dir);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;
  bool Valid() const { return valid_; }
  // The names changed since the last call, in order.
  std::vector<std::string> Changes();

 private:
  int fd_;
  bool valid_ = false;
};
