// velbo7t-sim as a program: what it prints, how it stops, its link and its log.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "HexText.h"
#include "SimClient.h"
#include "TempDir.h"

namespace {

const Bytes kQueryVersion{0x00, 0x03, 0x00, 0x34, 0x34};
const std::string kVersion302 = "00 05 00 B4 03 02 B9";

// The program with its standard streams on pipes; killed if a test leaves it running.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) : child_(ArgvOf(args), StdinPipe()) {}

  // The first line of standard output, without its line feed; empty if none comes in time.
  std::string FirstLine(milliseconds limit = milliseconds(5000)) {
    std::string line;
    const Deadline deadline(limit);
    char c = 0;
    while (!deadline.Passed()) {
      pollfd fd{child_.Stdout(), POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      if (::read(child_.Stdout(), &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }
  std::string Stderr() {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(child_.Stderr(), buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  void CloseStdin() { child_.CloseStdin(); }
  void Signal(int sig) { child_.Signal(sig); }
  // Its resident memory in kB, from /proc.
  long ResidentKb() const {
    std::ifstream status("/proc/" + std::to_string(child_.Pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }
  // The exit status, or nothing if it is still running when `limit` passes.
  std::optional<int> Wait(milliseconds limit = milliseconds(5000)) { return child_.Wait(limit); }

 private:
  static std::vector<std::string> ArgvOf(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELBO_SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static ProgramSetup StdinPipe() {
    ProgramSetup setup;
    setup.stdinPipe = true;
    return setup;
  }
  ChildProcess child_;
};

TEST(SimProgram, DefaultRegisterOnThePrintedPathUntilStdinCloses) {
  SimProcess sim({"--until-stdin-eof"});
  const std::string path = sim.FirstLine();
  ASSERT_FALSE(path.empty());
  {
    SimClient client(path);
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
    EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83})),
              "00 0B 00 84 31 32 33 34 35 36 37 38 28");
    EXPECT_EQ(Hex(client.Exchange({0x00, 0x03, 0x00, 0x15, 0x15})),
              "00 0B 00 95 31 32 33 34 35 36 37 38 39");
  }
  EXPECT_FALSE(sim.Wait(milliseconds(200))) << "it serves until stdin closes";
  sim.CloseStdin();
  EXPECT_EQ(sim.Wait(), 0);
}

TEST(SimProgram, StopsOnSigtermAndSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    SimProcess sim({});
    ASSERT_FALSE(sim.FirstLine().empty());
    sim.CloseStdin();  // without --until-stdin-eof that does not stop it
    EXPECT_FALSE(sim.Wait(milliseconds(200)));
    sim.Signal(sig);
    EXPECT_EQ(sim.Wait(), 0) << "signal " << sig;
  }
}

TEST(SimProgram, LinkPointsAtTheTerminalAndGoesAtExit) {
  TempDir dir;
  const std::string link = dir.File("com5");
  ASSERT_EQ(::symlink("/nonexistent/old-port", link.c_str()), 0);  // a stale link is replaced
  SimProcess sim({"--link", link, "--version", "2,11", "--kkm", "87654321"});
  const std::string path = sim.FirstLine();
  ASSERT_FALSE(path.empty());
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, std::string(target));
  {
    SimClient client(link);
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 02 0B C1");
    // Version 2.11 keeps its number at 6748.
    EXPECT_EQ(Hex(client.Exchange({0x00, 0x06, 0x00, 0x04, 0x1A, 0x5C, 0x08, 0x82})),
              "00 0B 00 84 38 37 36 35 34 33 32 31 28");
  }
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed at exit";
}

TEST(SimProgram, LeavesAFileThatIsNotALinkAlone) {
  TempDir dir;
  const std::string file = dir.File("com5");
  std::ofstream(file) << "keep me";
  SimProcess sim({"--link", file});
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_NE(sim.Stderr().find("not a symbolic link"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(file), "keep me");
}

TEST(SimProgram, FaultsSpeedsAndTheRequestLog) {
  TempDir dir;
  const std::string log = dir.File("requests.log");
  SimProcess sim({"--speeds", "57600", "--fault", "0x34:bad-checksum:times=1", "--log", log,
                  "--until-stdin-eof"});
  const std::string path = sim.FirstLine();
  ASSERT_FALSE(path.empty());
  {
    SimClient client(path);
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "") << "9600 is not among its speeds";
    client.SetSpeed(B57600);
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), "00 05 00 B4 03 02 BA");
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  }
  sim.CloseStdin();
  ASSERT_EQ(sim.Wait(), 0);
  EXPECT_EQ(Lines(ReadWholeFile(log)),
            (std::vector<std::string>{"00 03 00 34 34 speed=9600 answered=no",
                                      "00 03 00 34 34 speed=57600 answered=yes",
                                      "00 03 00 34 34 speed=57600 answered=yes"}));
}

// Random bytes as fast as the line takes them: its start bytes make up "frames" of every size.
// True once the register has taken in every byte: it reads the line in order, so a query sent
// after them answered says so (a frame the random bytes left open may hold a query until the
// line's silence gives it up: asked again until then).
bool Flood(SimClient& client, std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  Bytes chunk(4096);
  for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
    for (auto& b : chunk) b = static_cast<std::uint8_t>(random());
    client.Send(chunk);
  }
  return WaitUntil(
      [&] {
        const std::string got = Hex(client.Exchange(kQueryVersion));
        return got.size() >= kVersion302.size() &&
               got.compare(got.size() - kVersion302.size(), kVersion302.size(), kVersion302) == 0;
      },
      kSlack);
}

TEST(SimProgram, AFloodOfRandomBytesCostsNoMemory) {
  const ScopedEnv asan("ASAN_OPTIONS", AsanOptionsWithoutQuarantine());
  TempDir dir;
  const std::string log = dir.File("requests.log");
  for (const bool withLog : {false, true}) {
    SCOPED_TRACE(withLog ? "with --log" : "without --log");
    SimProcess sim(withLog ? std::vector<std::string>{"--log", log} : std::vector<std::string>{});
    const std::string path = sim.FirstLine();
    ASSERT_FALSE(path.empty());
    SimClient client(path);
    ASSERT_TRUE(Flood(client, 1 << 20, 1));  // everything that is allocated once, allocated
    const long before = sim.ResidentKb();
    ASSERT_TRUE(Flood(client, 8 << 20, 2));
    const long after = sim.ResidentKb();
    ASSERT_GT(before, 0);
    // Keeping each garbled frame would take more than the 8 MB sent.
    EXPECT_LT(after - before, 2048) << before << " kB before, " << after << " kB after";
    // And it still answers (after the replies to the frames the random bytes happened to hold).
    client.ReadUntilQuiet();
    EXPECT_EQ(Hex(client.Exchange(kQueryVersion)), kVersion302);
  }
}

TEST(SimProgram, BadOptionIsRefusedWithoutATerminal) {
  SimProcess sim({"--fault", "0x34:lightning"});
  EXPECT_EQ(sim.Wait(), 2);
  EXPECT_EQ(sim.FirstLine(milliseconds(100)), "");
  EXPECT_NE(sim.Stderr().find("lightning"), std::string::npos);
}

TEST(SimProgram, Help) {
  SimProcess sim({"--help"});
  EXPECT_EQ(sim.FirstLine().rfind("Usage: velbo7t-sim", 0), 0u);
  EXPECT_EQ(sim.Wait(), 0);
}

}  // namespace
