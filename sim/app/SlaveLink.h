// A symbolic link to the register's terminal for as long as the program runs, so that a client
// can be given a fixed name (a Wine COM port, say).
#pragma once

#include <string>

namespace simapp {

class SlaveLink {
 public:
  // Replaces an existing symbolic link at `path`, but never another kind of file; throws
  // std::system_error or std::runtime_error.
  SlaveLink(std::string path, std::string target);
  ~SlaveLink();
  SlaveLink(const SlaveLink&) = delete;
  SlaveLink& operator=(const SlaveLink&) = delete;

 private:
  std::string path_;
  std::string target_;
};

}  // namespace simapp
