#pragma once

#include <functional>

// Runs `body` in a forked child process and gives its exit status (0..255), or -1 if it did not
// exit by itself. For what may only happen once in a process, or must not touch this one.
int InChild(const std::function<int()>& body);
