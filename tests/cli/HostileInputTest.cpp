// velbo7t-check in the hands of an unkind user or system: log paths that cannot be logs, a link
// planted in /tmp, a full disk, stop signals in the middle of a check, a full or closed stdout,
// control characters and undecodable bytes in names and in the register's answer, and a line
// that hangs up mid-reply. The outcome's texts and exit codes stay as they are around all of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "LineWatch.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

// How long a started program may take to send its first request: it comes at once, but a forked
// program on a loaded machine is waited for, never given a fixed moment.
constexpr auto kFirstRequestWait = 10s;

constexpr uid_t kNobody = 65534;
const char kIdentified[] = "Номер ККМ 30500300\nВерсия ККМ 3\n";

// Firmware 3.05 is unknown: the check identifies it and writes one line to the log on the way.
sim::RegisterConfig LoggingRegister() { return RegisterOf({3, 5}, 300, Bytes("30500300")); }

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool HasRawControl(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

// ---- --log paths that cannot be a log

struct BadLog {
  const char* what;
  std::function<std::string(const TempDir&)> make;  // gives the path to pass to --log
  const char* reason;
  bool notAsRoot;
};

TEST(BadLogPath, IsFoundOutAtOnceAndTheCheckRunsWithoutIt) {
  const BadLog cases[] = {
      {"a FIFO nobody reads",
       [](const TempDir& d) {
         ::mkfifo(d.File("fifo").c_str(), 0666);
         return d.File("fifo");
       },
       "not a regular file", false},
      {"a missing directory", [](const TempDir& d) { return d.File("missing/velbo.log"); },
       "No such file or directory", false},
      {"a directory", [](const TempDir& d) { return d.Path(); }, "Is a directory", false},
      {"a device that is always full", [](const TempDir&) { return std::string("/dev/full"); },
       "not a regular file", false},
      {"a read-only file, for a user who is not root",
       [](const TempDir& d) {
         ::chmod(d.Path().c_str(), 0755);
         WriteFile(d.File("ro.log"), "", 0444);
         return d.File("ro.log");
       },
       "Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = c.make(dir);
    sim::VirtualRegister reg(LoggingRegister());
    // Root writes a read-only file all the same: the program runs as another user then.
    const bool drop = c.notAsRoot && ::geteuid() == 0;
    if (drop) {
      ASSERT_EQ(::chown(reg.SlavePath().c_str(), kNobody, kNobody), 0);
    }
    ProgramSetup setup;
    setup.timeout = 5s;
    if (drop) setup.user = kNobody;
    const ProgramRun run = RunCheckProgram({"--log", path, reg.SlavePath()}, setup);
    ASSERT_FALSE(run.timedOut) << "blocked on the log";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kIdentified);
    // The last line on stderr, after what the outcome had to say.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(Lines(run.err).back(),
              "velbo7t-check: cannot open the log " + path + ": " + c.reason);
    EXPECT_EQ(Count(run.err, "the log"), 1);
  }
}

TEST(BadLogPath, ItsWarningComesAfterAFailedOutcomesLinesAndKeepsTheExitCode) {
  TempDir dir;
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
  const ProgramRun run = RunCheckProgram({"--log", dir.File("no/such.log"), reg.SlavePath()});
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = Lines(run.err);
  ASSERT_GE(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0], kLinkFailedHeadline);
  EXPECT_EQ(lines[1], "velbo7t-check: port " + reg.SlavePath());
  EXPECT_EQ(lines.back().rfind("velbo7t-check: cannot open the log ", 0), 0u) << run.err;
  EXPECT_EQ(Count(run.err, "the log"), 1);
}

// The warning after every outcome of a scan: its table, the row of the register --kkm asked for
// (printed as soon as it is found), and none found.
TEST(BadLogPath, AScanOfManyPortsRunsWithoutItToo) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    long rows;                    // of the two registers, both numbered 30500300
    const char* after = nullptr;  // a line after the warning
  } cases[] = {
      {"every port's row", {}, 0, 2},
      {"the register asked for", {"--kkm", "30500300"}, 0, 1},
      {"the register asked for, in JSON", {"--json", "--kkm", "30500300"}, 0, 1},
      {"no register of the number",
       {"--kkm", "1"},
       1,
       2,
       "velbo7t-check: no register with KKM number 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
    sim::VirtualRegister first(LoggingRegister()), second(LoggingRegister());
    ProgramSetup setup;
    setup.timeout = 5s;
    std::vector<std::string> args = {"--scan", "--log", dir.File("fifo")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const sim::VirtualRegister* reg : {&first, &second}) args.push_back(reg->SlavePath());
    const ProgramRun run = RunCheckProgram(args, setup);
    ASSERT_FALSE(run.timedOut) << "blocked on the log";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<std::string> out = Lines(run.out);
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& line) {
                              return line.find("30500300") != std::string::npos;
                            }),
              c.rows)
        << run.out;
    std::vector<std::string> last = {"velbo7t-check: cannot open the log " + dir.File("fifo") +
                                     ": not a regular file"};
    if (c.after) last.push_back(c.after);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), last.size()) << run.err;
    EXPECT_EQ(std::vector<std::string>(lines.end() - last.size(), lines.end()), last) << run.err;
    EXPECT_EQ(Count(run.err, "the log"), 1) << run.err;
  }
}

// A disk that fills during the check, made by a file-size limit at the log's present size.
TEST(LogWrite, AFailedWriteIsReportedAndTheOutcomeStays) {
  TempDir dir;
  const std::string log = dir.File("velbo.log");
  const std::string earlier = "an earlier line\n";
  WriteFile(log, earlier);
  sim::VirtualRegister reg(LoggingRegister());
  ProgramSetup setup;
  setup.fileSizeLimit = earlier.size();
  const ProgramRun run = RunCheckProgram({"--log", log, reg.SlavePath()}, setup);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kIdentified);
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(Lines(run.err).back(),
            "velbo7t-check: cannot write the log " + log + ": File too large");
  EXPECT_EQ(ReadWholeFile(log), earlier);
}

// ---- a link planted in a shared sticky directory, followed by root

struct PlantedLink {
  uid_t dirOwner;
  uid_t linkOwner;
  bool followed;
};

TEST(LogLink, InAStickyWorldWritableDirectoryOnlyTheUsersOwnOrRootsIsFollowed) {
  ASSERT_EQ(::geteuid(), 0u) << "this case needs root: it makes another user's link";
  const PlantedLink cases[] = {
      {0, kNobody, false},        // another user's link in root's /tmp
      {0, 0, true},               // the user's own link
      {kNobody, kNobody, false},  // the directory's owner's, who is neither the user nor root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("directory of " + std::to_string(c.dirOwner) + ", link of " +
                 std::to_string(c.linkOwner));
    TempDir dir;
    const std::string shared = dir.File("tmp");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.dirOwner, c.dirOwner), 0);
    const std::string victim = dir.File("victim");
    WriteFile(victim, "precious\n");
    const std::string link = shared + "/velbo.log";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

    sim::VirtualRegister reg(LoggingRegister());
    const ProgramRun run = RunCheckProgram({"--log", link, reg.SlavePath()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kIdentified);
    const std::string content = ReadWholeFile(victim);
    if (c.followed) {
      EXPECT_EQ(Count(run.err, "the log"), 0) << run.err;
      EXPECT_EQ(Lines(content).size(), 3u) << content;  // "precious", the record, the diagnosis
    } else {
      EXPECT_EQ(content, "precious\n");
      EXPECT_NE(run.err.find("cannot open the log " + link + ": "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("not followed"), std::string::npos) << run.err;
    }
  }
}

// A directory on the log's way that is another user's link to a directory only root may write:
// root makes no file there, whether the link stands in a shared sticky directory or in that user's
// own, where the system's protected_symlinks would not look at all.
TEST(LogLink, ADirectoryOnTheWayIsFollowedOnlyWhenTheLinkIsTheUsersOrRoots) {
  ASSERT_EQ(::geteuid(), 0u) << "this case needs root: it makes another user's link";
  const struct {
    const char* what;
    uid_t dirOwner;
    mode_t dirMode;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"another user's link in a shared sticky directory", 0, 01777, kNobody, false},
      {"another user's link in that user's own directory", kNobody, 0755, kNobody, false},
      {"root's link in a shared sticky directory", 0, 01777, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string secret = dir.File("secret");
    ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
    const std::string parent = dir.File("parent");
    ASSERT_EQ(::mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(parent.c_str(), c.dirMode), 0);
    ASSERT_EQ(::chown(parent.c_str(), c.dirOwner, c.dirOwner), 0);
    const std::string link = parent + "/logs";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

    sim::VirtualRegister reg(LoggingRegister());
    const ProgramRun run = RunCheckProgram({"--log", link + "/check.log", reg.SlavePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kIdentified);
    if (c.followed) {
      EXPECT_EQ(Count(run.err, "the log"), 0) << run.err;
      EXPECT_EQ(Lines(ReadWholeFile(secret + "/check.log")).size(),
                2u);  // the record, the diagnosis
    } else {
      EXPECT_FALSE(FileExists(secret + "/check.log")) << "root wrote through the link";
      ASSERT_FALSE(run.err.empty());
      EXPECT_EQ(Lines(run.err).back(), "velbo7t-check: cannot open the log " + link +
                                           "/check.log: " + link +
                                           " is a symbolic link of another user, not followed");
    }
  }
}

// ---- stop signals in the middle of a check

struct StopSignal {
  int number;
  const char* name;
  int exitCode;
};

TEST(StopSignals, EndTheCheckWithTheLineAndThePortAsTheyWereFound) {
  const StopSignal cases[] = {
      {SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A register at another speed: the check waits out its time-outs, the port held all along.
    sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), {19200}));
    LineWatch watch(reg.SlavePath());
    ASSERT_TRUE(watch.Valid());
    const termios before = watch.Settings();
    bool signalled = false;
    ProgramSetup setup;
    setup.whileRunning = [&](pid_t pid) {
      // The first request means the port is open, exclusive and raw.
      if (!WaitUntil([&] { return !reg.Requests().empty(); }, 3s)) return;
      signalled = watch.Exclusive() == 1 && ::kill(pid, c.number) == 0;
    };
    const ProgramRun run = RunCheckProgram({reg.SlavePath()}, setup);
    ASSERT_TRUE(signalled) << "the check never held the port";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err,
              std::string("velbo7t-check: stopped by ") + c.name + "; the port is released\n");
    EXPECT_EQ(watch.Exclusive(), 0);
    EXPECT_TRUE(SameSettings(before, watch.Settings()));
    EXPECT_TRUE(LockFree(reg.SlavePath()));
  }
}

// A scan on a terminal stopped while its progress line is shown: the line is blanked out first,
// so the stop line stands on a line of its own.
TEST(StopSignals, ClearTheProgressLineBeforeTheirOwnLine) {
  std::vector<std::unique_ptr<PtyLine>> lines;
  std::vector<std::string> args = {"--scan"};
  for (int i = 0; i < 3; ++i) {
    lines.push_back(std::make_unique<PtyLine>());
    args.push_back(lines.back()->Path());
  }
  bool signalled = false;
  ProgramSetup setup;
  setup.stderrTerminal = true;
  setup.whileRunning = [&](pid_t pid) {
    // A request on a line means its port is held and the progress line drawn; a loaded machine
    // may take its time to start the program.
    if (lines.front()->ReceiveFirst(kFirstRequestWait, 150ms).empty()) return;
    signalled = ::kill(pid, SIGINT) == 0;
  };
  const ProgramRun run = RunCheckProgram(args, setup);
  ASSERT_TRUE(signalled) << "the scan never held a port";
  EXPECT_EQ(run.exitCode, 130);
  const std::string progress = "velbo7t-check: checking 3 ports, 0 done";
  const std::string expected = "\r" + progress + "\r" + std::string(progress.size(), ' ') +
                               "\rvelbo7t-check: stopped by SIGINT; the port is released\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(run.out, "");
}

// Stopped when no port is held (its rows written into a pipe nobody reads), the line says only
// what stopped it.
TEST(StopSignals, SayThePortIsReleasedOnlyWhenOneWasHeld) {
  std::vector<std::string> args = {CheckProgramPath(), "--scan", "--json"};
  for (int i = 0; i < 300; ++i)
    args.push_back("/dev/velbo7t-no-such-port-" + std::string(200, 'x') + std::to_string(i));
  ChildProcess child(args, ProgramSetup{});
  // The rows fill the pipe: the program waits in its write, every port long closed.
  const bool full = WaitUntil(
      [&] {
        int queued = 0;
        return ::ioctl(child.Stdout(), FIONREAD, &queued) == 0 && queued >= 65536;
      },
      5s);
  ASSERT_TRUE(full) << "the rows never filled the pipe";
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(5s), 143);
  std::string err(256, '\0');
  const ssize_t n = ::read(child.Stderr(), err.data(), err.size());
  err.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(err, "velbo7t-check: stopped by SIGTERM\n");
}

// ---- the line after a check

TEST(LineAfterCheck, HasItsSettingsFromBeforeWhateverSpeedTheCheckEndedAt) {
  const struct {
    const char* what;
    std::set<unsigned> speeds;
    int exitCode;
  } cases[] = {
      {"identified at 9600", {9600}, 0},
      {"identified at 57600 after 9600 failed", {57600}, 0},
      {"no answer at either speed", {19200}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::VirtualRegister reg(RegisterOf({3, 2}, 302, Bytes("12345678"), c.speeds));
    LineWatch watch(reg.SlavePath());
    const termios before = watch.Settings();
    EXPECT_EQ(RunCheckProgram({reg.SlavePath()}).exitCode, c.exitCode);
    EXPECT_TRUE(SameSettings(before, watch.Settings()));
    EXPECT_EQ(watch.Exclusive(), 0);
  }
}

// ---- stdout that cannot take the result

TEST(ResultOutput, AWriteThatFailsIsAnErrorWithExit74) {
  // --list reads a fixture tree with ports in it, so that it has something to write.
  const ScopedEnv sysfs("VELBO7T_SYSFS", std::string(VELBO_SYSFS_FIXTURES) + "/linux-6.5");
  const struct {
    const char* what;
    std::vector<std::string> options;
    bool takesPort;
    std::string stdoutFile;
    const char* reason;
  } cases[] = {
      {"--json into a full device", {"--json"}, true, "/dev/full", "No space left on device"},
      {"text into a full device", {}, true, "/dev/full", "No space left on device"},
      {"--json with stdout closed", {"--json"}, true, "", "Bad file descriptor"},
      {"--version into a full device",
       {"--version"},
       false,
       "/dev/full",
       "No space left on device"},
      {"a scan's table into a full device",
       {"--scan"},
       true,
       "/dev/full",
       "No space left on device"},
      {"a scan's --json with stdout closed", {"--scan", "--json"}, true, "", "Bad file descriptor"},
      {"--list into a full device", {"--list"}, false, "/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::VirtualRegister reg(PlainRegister());
    std::vector<std::string> args = c.options;
    if (c.takesPort) args.push_back(reg.SlavePath());
    ProgramSetup setup;
    setup.stdoutFile = c.stdoutFile;
    const ProgramRun run = RunCheckProgram(args, setup);
    EXPECT_EQ(run.exitCode, 74);
    EXPECT_EQ(run.err, std::string("velbo7t-check: cannot write the result: ") + c.reason + "\n");
  }
}

// ---- control characters and undecodable bytes

TEST(ControlCharacters, InThePortNameAreShownEscaped) {
  const std::string port =
      "/nonexistent/\x1b]0;owned\x07\x9b"
      "2J\xff";
  const ProgramRun run = RunCheckProgram({port});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(HasRawControl(run.err)) << run.err;
  EXPECT_EQ(Lines(run.err).at(1),
            "velbo7t-check: port /nonexistent/\\x1B]0;owned\\x07\\x9B2J\\xFF");
  const ProgramRun cp1251 = RunCheckProgram({"--encoding", "cp1251", port});
  // Windows-1251 output keeps its high bytes; only the control characters are escaped.
  EXPECT_EQ(Lines(cp1251.err).at(1),
            "velbo7t-check: port /nonexistent/\\x1B]0;owned\\x07\x9b"
            "2J\xff");
}

TEST(ControlCharacters, InTheRegistersNumberAreShownEscapedAndZeroBytesStayBlanks) {
  sim::VirtualRegister reg(RegisterOf({3, 2}, 302, {'1', 0x1B, '[', '2', 'J', 0x00, 0x07, '9'}));
  for (const char* encoding : {"utf-8", "cp1251"}) {
    SCOPED_TRACE(encoding);
    const ProgramRun run = RunCheckProgram({"--encoding", encoding, reg.SlavePath()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(HasRawControl(run.out));
    const std::string expected = std::string(encoding) == "utf-8"
                                     ? "Номер ККМ 1\\x1B[2J \\x079\nВерсия ККМ 3.02\n"
                                     : Cp1251Of("Номер ККМ 1\\x1B[2J \\x079\nВерсия ККМ 3.02\n");
    EXPECT_EQ(run.out, expected);
  }
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

TEST(ControlCharacters, JsonStaysValidUtf8ForAPortThatIsNot) {
  const ProgramRun run = RunCheckProgram({"--json", "/nonexistent/\xff\xfe\x1b[2J"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(ValidUtf8(run.out)) << run.out;
  EXPECT_FALSE(HasRawControl(run.out)) << run.out;
}

// ---- a line that hangs up in the middle of a reply

TEST(HangUp, TheReplyBytesThatCameBeforeItAreInTheTrace) {
  PtyLine line;
  std::thread peer([&] {
    // The first request, then the start of a reply, then the line goes.
    if (line.ReceiveFirst(kFirstRequestWait, 150ms).empty()) return;
    line.Send({0x00, 0x05, 0x00});
    // Hung up once the program has read them: before, the hang-up would take them with it.
    EXPECT_TRUE(line.WaitInputTaken(kSlack)) << "the program never read the reply's start";
    line.HangUp();
  });
  const ProgramRun run = RunCheckProgram({"--trace", line.Path()});
  peer.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("] RX 00 05\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("] RX 00\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("need read 5, has read 1,"), std::string::npos) << run.err;
}

}  // namespace
