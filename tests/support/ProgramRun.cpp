/*
 * Takes stderr up to its first LF, or whole when there is none.
 */
#include "ProgramRun.h"

std::string ProgramRun::FirstErrLine() const {
  std::string line = err.substr(0, err.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
