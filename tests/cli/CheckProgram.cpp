/*
 * Puts the path of the program under test in front of the caller's arguments and hands the list to
 * RunProgram. The timeout and terminal variants first fill a ProgramSetup, then go through the
 * overload that takes one.
 */
#include "CheckProgram.h"

std::string CheckProgramPath() { return VELBO_CHECK_PROGRAM; }

ProgramRun RunCheckProgram(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                           const std::string& workDir) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.workDir = workDir;
  return RunCheckProgram(args, setup);
}

ProgramRun RunCheckProgram(const std::vector<std::string>& args, const ProgramSetup& setup) {
  std::vector<std::string> argv{VELBO_CHECK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, setup);
}

ProgramRun RunCheckProgramOnTerminal(const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.stderrTerminal = true;
  return RunCheckProgram(args, setup);
}
