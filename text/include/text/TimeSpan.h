// A time limit as a person reads it: whole seconds where it is some, else milliseconds.
#pragma once

#include <chrono>
#include <string>

#include "text/Sentence.h"

// "3 s", or "2500 ms" for a limit of no whole seconds.
inline Sentence TimeSpan(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? Sentence(N_("{1} s"), {std::to_string(ms / 1000)})
                        : Sentence(N_("{1} ms"), {std::to_string(ms)});
}
