// velbo7t-sim: a virtual Velbo-7T register for trying the link check by hand or under Wine.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"
#include "RequestLog.h"
#include "SlaveLink.h"
#include "UniqueFd.h"
#include "sim/VirtualRegister.h"

namespace {

// How often the request log catches up while nothing else happens.
constexpr int kLogIntervalMs = 100;

// SIGINT and SIGTERM arrive as readable data; blocked before the register's thread starts, so
// that thread never takes them.
sim::UniqueFd BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return sim::UniqueFd();
  return sim::UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC));
}

// True when standard input has reached its end.
bool StdinClosed() {
  char buffer[256];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

int Serve(const simapp::Options& options) {
  sim::UniqueFd signals = BlockStopSignals();
  if (!signals.Valid()) {
    std::perror("velbo7t-sim: signalfd");
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);

  // Requests are kept only for the log, and only until it catches up: a flood costs no memory.
  sim::VirtualRegister reg(options.config,
                           options.logPath.empty() ? 0 : sim::VirtualRegister::kDefaultHistory);
  std::optional<simapp::SlaveLink> link;
  if (!options.linkPath.empty()) link.emplace(options.linkPath, reg.SlavePath());
  std::optional<simapp::RequestLog> log;
  if (!options.logPath.empty()) log.emplace(options.logPath);

  std::cout << reg.SlavePath() << std::endl;

  for (;;) {
    pollfd fds[2] = {{signals.Get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = options.untilStdinEof ? 2 : 1;
    const int rc = ::poll(fds, count, log ? kLogIntervalMs : -1);
    if (rc < 0 && errno != EINTR) break;
    if (log) log->Catch(reg.TakeRequests());
    if (fds[0].revents != 0) break;
    if (count == 2 && fds[1].revents != 0 && StdinClosed()) break;
  }
  if (log) log->Catch(reg.TakeRequests());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  simapp::Options options;
  try {
    options = simapp::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "velbo7t-sim: " << e.what() << "\nTry velbo7t-sim --help.\n";
    return 2;
  }
  if (options.help) {
    std::cout << simapp::UsageText();
    return 0;
  }
  try {
    return Serve(options);
  } catch (const std::exception& e) {
    std::cerr << "velbo7t-sim: " << e.what() << '\n';
    return 1;
  }
}
