// The test guest's own tool (linked statically into its initramfs): runs one case and prints its
// record as one JSON line, finds a port's openers, holds a port, reads a driver's counters.
//
//   guest-helper run NAME [--uid N] [--timeout S] -- PROGRAM ARGS...
//   guest-helper wait-open DEV [S]     until another process has DEV open; prints its PID (exit 1
//                                      on time-out)
//   guest-helper wait-exclusive DEV [S]
//                                      until DEV's line is exclusive (TIOCGEXCL): its opener has
//                                      set the line up and made it its own (exit 1 on time-out)
//   guest-helper hold DEV              open DEV and keep it open until killed (a getty's way)
//   guest-helper icount DEV            the driver's line counters (TIOCGICOUNT) as JSON
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "guest-helper: %s\n", what.c_str());
  std::exit(2);
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Whether process `pid` has the character device `device` open.
bool HasOpen(const std::string& pid, dev_t device) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + pid + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device)
      return true;
  }
  return false;
}

dev_t DeviceNumber(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) Die(path + ": no such device");
  return st.st_rdev;
}

// Another process than this one that has `device` open, or 0.
pid_t Opener(dev_t device) {
  std::error_code ec;
  const std::string self = std::to_string(::getpid());
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
    if (HasOpen(name, device)) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

int OpenPort(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Die(path + ": " + std::strerror(errno));
  return fd;
}

// Reads a pipe to its end, appending to `text`; false once it is closed.
bool Drain(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

int Run(int argc, char** argv) {
  if (argc < 1) Die("run: a case name is missing");
  Json record;
  record["case"] = argv[0];
  int uid = -1;
  double timeout = 20;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Die("run: " + option + " needs a value");
    if (option == "--uid") {
      uid = std::atoi(argv[++i]);
    } else if (option == "--timeout") {
      timeout = std::atof(argv[++i]);
    } else {
      Die("run: unknown option " + option);
    }
  }
  if (i + 1 >= argc) Die("run: no program after --");
  std::vector<char*> program(argv + i + 1, argv + argc);
  program.push_back(nullptr);
  Json args = Json::array();
  for (int k = i + 1; k < argc; ++k) args.push_back(argv[k]);
  record["argv"] = args;
  record["uid"] = uid < 0 ? 0 : uid;

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) Die("pipe failed");
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) Die("fork failed");
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
      _exit(125);
    ::execv(program[0], program.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  std::string stdoutText, stderrText;
  bool outOpen = true, errOpen = true, timedOut = false;
  int status = 0;
  rusage usage{};
  bool reaped = false;
  while (!reaped) {
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    ::poll(fds, 2, 20);
    if (fds[0].revents != 0) outOpen = Drain(out[0], stdoutText);
    if (fds[1].revents != 0) errOpen = Drain(err[0], stderrText);
    if (!timedOut && MsSince(start) > static_cast<long long>(timeout * 1000)) {
      timedOut = true;
      ::kill(child, SIGKILL);
    }
    reaped = ::wait4(child, &status, WNOHANG, &usage) == child;
  }
  const long long ms = MsSince(start);
  while (outOpen) outOpen = Drain(out[0], stdoutText);
  while (errOpen) errOpen = Drain(err[0], stderrText);

  record["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  record["signal"] = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  record["timed_out"] = timedOut;
  record["ms"] = ms;
  record["cpu_ms"] = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  record["stdout"] = stdoutText;
  record["stderr"] = stderrText;
  // One write, so that records of cases run side by side never interleave.
  const std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  return ::write(1, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

// Asks `done` every 5 ms until it says yes or `argv[1]` seconds (10 when not given) have passed.
bool PollFor(int argc, char** argv, const std::function<bool()>& done) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const auto start = Clock::now();
  while (MsSince(start) < static_cast<long long>(seconds * 1000)) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int WaitOpen(int argc, char** argv) {
  if (argc < 1) Die("wait-open: a device is missing");
  const dev_t device = DeviceNumber(argv[0]);
  pid_t opener = 0;
  if (!PollFor(argc, argv, [&] { return (opener = Opener(device)) != 0; })) return 1;
  std::printf("%d\n", static_cast<int>(opener));
  return 0;
}

// Root opens an exclusive line all the same; an open beside the check's changes nothing on the
// line (the modem lines rise at the first open and fall at the last close only).
int WaitExclusive(int argc, char** argv) {
  if (argc < 1) Die("wait-exclusive: a device is missing");
  const int fd = OpenPort(argv[0]);
  const bool exclusive = PollFor(argc, argv, [&] {
    int flag = 0;
    if (::ioctl(fd, TIOCGEXCL, &flag) != 0) Die(std::string("TIOCGEXCL: ") + std::strerror(errno));
    return flag != 0;
  });
  ::close(fd);
  return exclusive ? 0 : 1;
}

int Hold(int argc, char** argv) {
  if (argc < 1) Die("hold: a device is missing");
  const int fd = OpenPort(argv[0]);
  (void)fd;
  for (;;) ::pause();
}

int Icount(int argc, char** argv) {
  if (argc < 1) Die("icount: a device is missing");
  const int fd = OpenPort(argv[0]);
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) != 0)
    Die(std::string("TIOCGICOUNT: ") + std::strerror(errno));
  ::close(fd);
  const Json json{{"rx", counts.rx},
                  {"tx", counts.tx},
                  {"brk", counts.brk},
                  {"frame", counts.frame},
                  {"parity", counts.parity},
                  {"overrun", counts.overrun},
                  {"buf_overrun", counts.buf_overrun}};
  std::printf("%s\n", json.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Die("usage: guest-helper run|wait-open|wait-exclusive|hold|icount ...");
  const std::string command = argv[1];
  if (command == "run") return Run(argc - 2, argv + 2);
  if (command == "wait-open") return WaitOpen(argc - 2, argv + 2);
  if (command == "wait-exclusive") return WaitExclusive(argc - 2, argv + 2);
  if (command == "hold") return Hold(argc - 2, argv + 2);
  if (command == "icount") return Icount(argc - 2, argv + 2);
  Die("unknown command " + command);
}
