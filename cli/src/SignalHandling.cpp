#include "SignalHandling.h"

#include <atomic>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>
#include <thread>
#endif

#include "ExitCode.h"
#include "Messages.h"
#include "serial/KeptLine.h"

namespace {

std::string StopLine(const char* what, bool released) {
  return "velbo7t-check: " +
         Fill(released ? tr("stopped by {1}; the port is released") : tr("stopped by {1}"), {what});
}

}  // namespace

#ifdef _WIN32

namespace {

// The handler below has no argument to carry it: the one thing here shared with it.
std::atomic<TextOutput*> stopOutput{nullptr};

// Runs on a thread of its own that the system starts. Every port's settings from before its open
// go back first; ExitProcess then closes every handle, and with them the ports' exclusive use.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const char* what = nullptr;
  int status = 0;
  switch (event) {
    case CTRL_C_EVENT:
      what = "Ctrl+C";
      status = exitcode::StoppedBy(exitcode::kSigint);
      break;
    case CTRL_BREAK_EVENT:
      what = "Ctrl+Break";
      status = exitcode::StoppedBy(exitcode::kSigint);
      break;
    case CTRL_CLOSE_EVENT:
      what = tr("the console closing");
      status = exitcode::StoppedBy(exitcode::kSighup);
      break;
    default:
      return FALSE;
  }
  const bool released = RestoreAllLines() > 0;
  if (TextOutput* out = stopOutput.load()) out->Stop(StopLine(what, released));
  ExitProcess(static_cast<UINT>(status));
  return TRUE;
}

}  // namespace

struct SignalHandling::Watcher {};

SignalHandling::SignalHandling(TextOutput& out) {
  stopOutput = &out;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalHandling::~SignalHandling() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  stopOutput = nullptr;
}

#else

namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

const char* SignalName(int number) {
  return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Ignored when the program started: nohup's SIGHUP, the SIGINT a shell ignores for a job it runs
// in the background. The caller's choice stands, as for any program.
bool IgnoredByCaller(int number) {
  struct sigaction found {};
  return sigaction(number, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 &&
         found.sa_handler == SIG_IGN;
}

}  // namespace

// A thread that waits for the stop signals as data: no work is done in a signal handler, so the
// ports can be put back under the same lock the other threads change them under. With no thread
// to be had (a user's process limit), a handler does the same work instead: the release and the
// stop line are made for it (ReleasePorts.h, TextOutput::StopNow), its texts made beforehand.
struct SignalHandling::Watcher {
  explicit Watcher(TextOutput& output) : out(output) {
    // A signal the caller ignored is neither blocked for the watcher (a blocked signal is kept
    // for it, ignored or not) nor handled: it stays ignored.
    sigemptyset(&stops);
    for (int s : kStops)
      if (!IgnoredByCaller(s)) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signals = signalfd(-1, &stops, SFD_CLOEXEC);
    quit = eventfd(0, EFD_CLOEXEC);
    if (signals >= 0 && quit >= 0) {
      try {
        thread = std::thread([this] { Watch(); });
      } catch (const std::system_error&) {
        // No thread to be had: the handler below stops the program.
      }
    }
    if (!thread.joinable()) HandleInPlace();
  }
  ~Watcher() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      while (write(quit, &one, sizeof one) < 0 && errno == EINTR) {
      }
      thread.join();
    } else {
      // The signals stay blocked (as with the thread): the handler's texts go with this.
      pthread_sigmask(SIG_BLOCK, &stops, nullptr);
      handled = nullptr;
    }
    if (signals >= 0) close(signals);
    if (quit >= 0) close(quit);
    // The signals stay blocked: the program is ending, and one now must not cut its last words.
  }

  void Watch() {
    for (;;) {
      pollfd fds[2] = {{signals, POLLIN, 0}, {quit, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      const int number = static_cast<int>(info.ssi_signo);
      const bool released = RestoreAllLines() > 0;
      out.Stop(StopLine(SignalName(number), released));
      _exit(exitcode::StoppedBy(number));
    }
  }

  // Every stop line made now, as the handler may not make one; then the handler takes the signals.
  void HandleInPlace() {
    for (std::size_t i = 0; i < std::size(kStops); ++i)
      for (bool released : {false, true})
        texts[i][released] = out.StopText(StopLine(SignalName(kStops[i]), released));
    handled = this;
    struct sigaction action {};
    action.sa_handler = OnStop;
    action.sa_mask = stops;  // one stop at a time
    for (int s : kStops)
      if (sigismember(&stops, s) == 1) sigaction(s, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  }

  static void OnStop(int number) {
    const int saved = errno;
    if (Watcher* watcher = handled.load()) {
      const bool released = RestoreAllLines() > 0;
      for (std::size_t i = 0; i < std::size(kStops); ++i)
        if (kStops[i] == number) watcher->out.StopNow(watcher->texts[i][released]);
      _exit(exitcode::StoppedBy(number));
    }
    errno = saved;
  }

  // The handler has no argument to carry it: the one thing here shared with it.
  static std::atomic<Watcher*> handled;

  TextOutput& out;
  sigset_t stops{};
  int signals = -1;
  int quit = -1;
  std::thread thread;
  std::string texts[std::size(kStops)][2];  // by signal, then whether a port was released
};

std::atomic<SignalHandling::Watcher*> SignalHandling::Watcher::handled{nullptr};

SignalHandling::SignalHandling(TextOutput& out) : watcher_(std::make_unique<Watcher>(out)) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

SignalHandling::~SignalHandling() = default;

#endif
