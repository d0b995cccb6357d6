/*
 * Watches one directory through a non-blocking inotify descriptor, whose queue Changes empties on
 * each call.
 */
#include "DirectoryWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>

DirectoryWatch::DirectoryWatch(const std::string& dir)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  const std::uint32_t changes =
      IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
  valid_ = fd_ >= 0 && inotify_add_watch(fd_, dir.c_str(), changes) >= 0;
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> DirectoryWatch::Changes() {
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  // An empty queue makes the read fail at once, which ends the loop.
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // No name means the directory itself changed; len counts the padding after a name as well.
      names.push_back(event->len > 0 ? event->name : "");
      at += sizeof(inotify_event) + event->len;
    }
  }
  return names;
}
