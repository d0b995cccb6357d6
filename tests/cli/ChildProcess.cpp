/*
 * Starts a program in a forked child, gathers its stdout and stderr until both end or the deadline
 * passes, then reaps it and reports exit code, elapsed time and CPU time. The functions that run a
 * program fill a ProgramSetup and end in RunProgramWith, which gets its two channels from Pipe.
 * The parent has to drop its write ends before it reads, since a channel ends only when no writer
 * is left.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// A channel from the child: a pipe, or a pseudo-terminal (the child's end its slave side, so
// that the child sees a terminal; raw, so that its bytes arrive as written).
class Pipe {
 public:
  // Both ends are close-on-exec. The copies dup2 makes in the child lose that flag, so the program
  // keeps its standard streams but not the channel's own descriptors.
  explicit Pipe(bool terminal = false) {
    if (!terminal) {
      if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      return;
    }
    termios tio{};
    cfmakeraw(&tio);
    if (openpty(&fds_[0], &fds_[1], nullptr, &tio, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    // openpty takes no close-on-exec flag, so it is set here afterwards.
    for (int fd : fds_) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  // Marks the descriptor as -1, so the destructor can follow an earlier CloseWrite without closing
  // a number that may since belong to another file.
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

ProgramRun RunProgramWith(const std::vector<std::string>& argvText, const ProgramSetup& setup) {
  std::vector<char*> argv;
  // execvp wants writable char pointers; this copy owns the text they point to. It is built before
  // the fork because allocating memory is not safe in the child.
  std::vector<std::string> argvCopy = argvText;
  for (auto& a : argvCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  Pipe out;
  Pipe err(setup.stderrTerminal);
  const auto start = std::chrono::steady_clock::now();
  // Between fork and exec only calls that are safe in a child of a threaded process.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argvText[0]);
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (!setup.stdoutFile) {
      dup2(out.Write(), 1);
    } else if (setup.stdoutFile->empty()) {
      close(1);
    } else {
      // There is no O_CREAT, so the file must exist already, and its old content is not truncated.
      const int file = open(setup.stdoutFile->c_str(), O_WRONLY);
      if (file < 0) _exit(127);
      dup2(file, 1);
    }
    dup2(err.Write(), 2);
    if (!setup.workDir.empty() && chdir(setup.workDir.c_str()) != 0) _exit(127);
    if (setup.fileSizeLimit) {
      const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Groups go first and the user last: once setuid has given up root, the other two calls would
    // be refused.
    if (setup.user && (setgroups(0, nullptr) != 0 || setgid(*setup.user) != 0 ||
                       setuid(*setup.user) != 0))
      _exit(127);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves alone the exit handlers and stdio buffers
    // copied from the parent.
    _exit(127);
  }
  out.CloseWrite();
  err.CloseWrite();
  // Runs before any output is read, and its time counts towards the timeout, because the clock
  // started before the fork.
  if (setup.whileRunning) setup.whileRunning(pid);

  ProgramRun run;
  const auto deadline = start + setup.timeout;
  pollfd fds[2] = {{out.Read(), POLLIN, 0}, {err.Read(), POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole milliseconds only: 0.9 ms left becomes 0 and counts as expired. This also keeps a
    // negative value from poll, which would wait without limit.
    if (left.count() <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        // A closed pipe reads as 0, a pseudo-terminal whose other side is closed as an error; both
        // land here. poll skips negative descriptors.
        fds[i].fd = -1;  // end of output
        --open;
      }
    }
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const auto ms = [](const timeval& t) {
    return std::chrono::milliseconds(static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000);
  };
  run.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // A program that timed out or died from a signal keeps the exit code -1.
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace

std::string CheckProgramPath() { return VELBO_CHECK_PROGRAM; }

ProgramRun RunCheckProgram(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout, const std::string& workDir) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.workDir = workDir;
  return RunCheckProgram(args, setup);
}

ProgramRun RunCheckProgram(const std::vector<std::string>& args, const ProgramSetup& setup) {
  std::vector<std::string> argv{VELBO_CHECK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgramWith(argv, setup);
}

ProgramRun RunCheckProgramOnTerminal(const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.stderrTerminal = true;
  return RunCheckProgram(args, setup);
}

ProgramRun RunProgram(const std::vector<std::string>& argvText, std::chrono::milliseconds timeout,
                      const std::string& workDir) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.workDir = workDir;
  return RunProgramWith(argvText, setup);
}

ProgramRun RunProgram(const std::vector<std::string>& argvText, const ProgramSetup& setup) {
  return RunProgramWith(argvText, setup);
}

// A final line feed adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and
// "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}
