#include "SlaveLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace simapp {

SlaveLink::SlaveLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    throw std::runtime_error(path_ + " exists and is not a symbolic link");
  }
  // Made beside it and renamed over it, so the name never points nowhere.
  const std::string temporary = path_ + ".velbo7t-sim." + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(target_.c_str(), temporary.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "symlink " + temporary);
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "rename to " + path_);
  }
}

SlaveLink::~SlaveLink() {
  // Leave it alone if someone has pointed it elsewhere meanwhile.
  char buffer[4096];
  const ssize_t n = ::readlink(path_.c_str(), buffer, sizeof buffer);
  if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target_) ::unlink(path_.c_str());
}

}  // namespace simapp
