/*
 * Starts a child by fork, joins its standard streams to this process and later collects its
 * status. The constructors set the pid and the parent's stream ends; RunProgram then drains stdout
 * and stderr together until both end or the deadline passes, and reaps last. The pid doubles as
 * the state: it is positive while the child is unreaped, and Wait and Reap set it to -1 once they
 * have collected it, so that no later signal can reach a recycled pid. Wait polls against a limit,
 * while Reap blocks.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "Deadline.h"
#include "PtyEnds.h"

namespace {

// A channel from the child: a pipe, or a pseudo-terminal (the child's end its slave side, so
// that the child sees a terminal; raw, so that its bytes arrive as written).
struct Channel {
  explicit Channel(bool terminal = false) {
    if (!terminal) {
      // Close-on-exec keeps the pipe ends out of the started program: a stray copy of a write end
      // would hold back end of file from the reader.
      if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      return;
    }
    const PtyEnds pty = OpenPty(true);
    fds[0] = pty.master;
    fds[1] = pty.slave;
  }
  ~Channel() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  // The end this process keeps; the other one is closed.
  int Keep(int end) {
    close(fds[1 - end]);
    fds[1 - end] = -1;
    const int kept = fds[end];
    // The caller owns the descriptor from here, so the destructor must not close it.
    fds[end] = -1;
    return kept;
  }
  int fds[2] = {-1, -1};
};

// In the child between fork and exec: only calls that are safe in a child of a threaded process.
[[noreturn]] void ExecChild(char* const argv[], const ProgramSetup& setup, const Channel& in,
                            const Channel& out, const Channel& err) {
  // The copy dup2 makes is not close-on-exec, so descriptors 0, 1 and 2 survive the exec while the
  // originals close.
  if (setup.stdinPipe) {
    dup2(in.fds[0], 0);
  } else {
    dup2(open("/dev/null", O_RDONLY), 0);
  }
  if (!setup.stdoutFile) {
    dup2(out.fds[1], 1);
  } else if (setup.stdoutFile->empty()) {
    close(1);
  } else {
    // Opened before the chdir, so a relative path counts from the parent's folder; without O_CREAT
    // the file must exist.
    const int file = open(setup.stdoutFile->c_str(), O_WRONLY);
    if (file < 0) _exit(127);
    dup2(file, 1);
  }
  dup2(err.fds[1], 2);
  if (!setup.workDir.empty() && chdir(setup.workDir.c_str()) != 0) _exit(127);
  if (setup.fileSizeLimit) {
    const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  // Groups go first and the user last, since giving up root ends the right to change the others.
  if (setup.user &&
      (setgroups(0, nullptr) != 0 || setgid(*setup.user) != 0 || setuid(*setup.user) != 0))
    _exit(127);
  execvp(argv[0], argv);
  _exit(127);
}

int ExitStatus(int status) {
  // Exit 3 gives 3; an end by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argvText, const ProgramSetup& setup) {
  std::vector<std::string> argvCopy = argvText;
  std::vector<char*> argv;
  // The pointers lead into argvCopy. They are gathered before the fork, because the child of a
  // threaded process must not allocate.
  for (auto& a : argvCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  Channel in;
  Channel out;
  Channel err(setup.stderrTerminal);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + argvText[0]);
  if (pid_ == 0) ExecChild(argv.data(), setup, in, out, err);
  // Closing the child's ends here lets a read see end of file once the child's side is gone.
  in_ = in.Keep(1);
  out_ = out.Keep(0);
  err_ = err.Keep(0);
  if (!setup.stdinPipe) CloseStdin();
}

ChildProcess::ChildProcess(const std::function<int()>& body) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
  if (pid_ == 0) _exit(body());
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap();
  }
  CloseStdin();
  for (int fd : {out_, err_})
    if (fd >= 0) close(fd);
}

void ChildProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void ChildProcess::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const Deadline deadline(limit);
  while (pid_ > 0) {
    int status = 0;
    // Asked before the deadline is checked, so a limit of zero still collects a child that has
    // ended.
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return ExitStatus(status);
    }
    if (r < 0 && errno != EINTR) break;
    if (deadline.Passed()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

int ChildProcess::Reap(struct rusage* usage) {
  int status = -1;  // neither an exit nor a signal, should the wait fail
  while (pid_ > 0 && wait4(pid_, &status, 0, usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      const std::string& workDir) {
  ProgramSetup setup;
  setup.timeout = timeout;
  setup.workDir = workDir;
  return RunProgram(argv, setup);
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramSetup& setup) {
  const auto start = Clock::now();
  ChildProcess child(argv, setup);
  if (setup.whileRunning) setup.whileRunning(child.Pid());

  ProgramRun run;
  // Counted from before the fork, so the start and whileRunning use up part of the time-out.
  const Deadline deadline(start + setup.timeout);
  pollfd fds[2] = {{child.Stdout(), POLLIN, 0}, {child.Stderr(), POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (deadline.Passed()) {
      run.timedOut = true;
      child.Signal(SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, deadline.PollMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        // poll skips a negative descriptor. A read error counts as the end too: a
        // pseudo-terminal's master gives EIO once its slave side is closed.
        fds[i].fd = -1;  // end of output
        --open;
      }
    }
  }
  rusage usage{};
  const int status = child.Reap(&usage);
  const auto ms = [](const timeval& t) {
    // 1 s and 234567 us give 1234 ms; the rest is cut off.
    return std::chrono::milliseconds(static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000);
  };
  run.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.peakKb = usage.ru_maxrss;
  run.elapsed = std::chrono::milliseconds(MsSince(start));
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

int InChild(const std::function<int()>& body) {
  ChildProcess child(body);
  const int status = child.Reap();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
