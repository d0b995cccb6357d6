// An environment variable set for the length of a test, as the child programs inherit it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// ASAN_OPTIONS as they are, with AddressSanitizer's quarantine off: freed memory waits there and
// would count as grown in a program whose peak memory a test measures. Other builds ignore it.
inline std::string AsanOptionsWithoutQuarantine() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string(asan != nullptr ? asan : "") +
         ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
