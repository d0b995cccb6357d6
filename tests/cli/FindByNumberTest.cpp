// --scan --kkm NUMBER: the scan that stops at the register with that KKM number, against virtual
// registers of different numbers on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "CheckProgram.h"
#include "Deadline.h"
#include "EnvVar.h"
#include "LineWatch.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

sim::RegisterConfig Numbered(const char* number) { return RegisterOf({3, 2}, 302, Bytes(number)); }

TEST(FindByNumber, PrintsTheRowOfTheRegisterWithTheNumber) {
  sim::VirtualRegister first(Numbered("30200001"));
  sim::VirtualRegister second(Numbered("30200002"));
  sim::VirtualRegister third(RegisterOf({3, 10}, 310, Bytes("30200003"), {57600}));
  PtyLine silent;
  for (const char* wanted : {"30200002", "30200003", " 30200001 "}) {
    SCOPED_TRACE(wanted);
    const ProgramRun run =
        RunCheckProgram({"--scan", "--kkm", wanted, silent.Path(), first.SlavePath(),
                         second.SlavePath(), third.SlavePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("PORT +OUTCOME +KKM NUMBER.*"))) << lines[0];
    const std::regex row(".* +identified +" +
                         std::regex_replace(std::string(wanted), std::regex(" "), "") + " .*");
    EXPECT_TRUE(std::regex_match(lines[1], row)) << lines[1];
  }

  const ProgramRun asJson = RunCheckProgram(
      {"--scan", "--json", "--kkm=30200002", first.SlavePath(), second.SlavePath()});
  EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
  const std::vector<std::string> lines = Lines(asJson.out);
  ASSERT_EQ(lines.size(), 1u) << asJson.out;
  const json object = json::parse(lines[0]);
  EXPECT_EQ(object["port"], second.SlavePath());
  EXPECT_EQ(object["kkm_number"], "30200002");
}

TEST(FindByNumber, NoneWithTheNumberGivesTheWholeTableAndSaysSo) {
  sim::VirtualRegister first(Numbered("30200001"));
  PtyLine silent;
  const ProgramRun run =
      RunCheckProgram({"--scan", "--kkm", "3020000", first.SlavePath(), silent.Path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.out).size(), 3u) << run.out;
  EXPECT_EQ(run.err, "velbo7t-check: no register with KKM number 3020000\n");

  // No port opened at all is still "not found".
  const ProgramRun missing =
      RunCheckProgram({"--scan", "--json", "--kkm", "1", "/dev/velbo7t-no-such-port"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(Lines(missing.out).size(), 1u) << missing.out;
  EXPECT_EQ(missing.err, "velbo7t-check: no register with KKM number 1\n");
}

// The register found while another port's check still holds its line (a register at a speed the
// check never tries, whose attempts wait out their time-outs): that line goes back as it was
// found, its exclusive use and lock with it, and the program does not wait for its check.
TEST(FindByNumber, PortsStillBeingCheckedArePutBack) {
  sim::VirtualRegister slow(RegisterOf({3, 2}, 302, Bytes("11111111"), {19200}));
  const ProgramRun alone = RunCheckProgram({slow.SlavePath()});
  ASSERT_EQ(alone.exitCode, 1) << alone.err;

  LineWatch watch(slow.SlavePath());
  ASSERT_TRUE(watch.Valid());
  const termios before = watch.Settings();
  // Found at 57600 only, after its 9600 attempt has waited out: the slow line is held by then.
  sim::VirtualRegister wanted(RegisterOf({3, 10}, 310, Bytes("30200002"), {57600}));
  ProgramSetup setup;
  bool held = false;
  setup.whileRunning = [&](pid_t) {
    held = WaitUntil([&] { return !slow.Requests().empty() && watch.Exclusive() == 1; }, 3s);
  };
  const ProgramRun run =
      RunCheckProgram({"--scan", "--kkm", "30200002", slow.SlavePath(), wanted.SlavePath()}, setup);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 2u) << run.out;
  // A row starts with its port and a blank: /dev/pts/1 is no row of /dev/pts/10.
  EXPECT_NE(run.out.find("\n" + wanted.SlavePath() + " "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\n" + slow.SlavePath() + " "), std::string::npos) << run.out;
  EXPECT_TRUE(held) << "the slow line was never held";
  EXPECT_LT(run.elapsed, alone.elapsed);
  EXPECT_EQ(watch.Exclusive(), 0);
  EXPECT_TRUE(SameSettings(before, watch.Settings()));
  EXPECT_TRUE(LockFree(slow.SlavePath()));
}

// The register found while hundreds of other lines are still being opened and checked: whichever
// of them had its lock file by then, none is left in the lock directory once the program is gone,
// and every line is put back.
TEST(FindByNumber, EndsWithNoFileLeftInTheLockDirectory) {
  constexpr std::size_t kSilent = 300;
  constexpr int kRounds = 4;
  sim::VirtualRegister wanted(Numbered("30200002"));
  std::vector<std::unique_ptr<PtyLine>> silent;
  for (std::size_t i = 0; i < kSilent; ++i) silent.push_back(std::make_unique<PtyLine>());
  const struct {
    const char* where;
    std::size_t at;  // the register's place among the ports
  } cases[] = {{"first", 0}, {"in the middle", kSilent / 2}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--scan", "--json", "--kkm", "30200002"};
    for (std::size_t i = 0; i < kSilent; ++i) {
      if (i == c.at) args.push_back(wanted.SlavePath());
      args.push_back(silent[i]->Path());
    }
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(c.where) + ", round " + std::to_string(round));
      TempDir locks;
      const ScopedEnv lockDir("VELBO7T_LOCKDIR", locks.Path());
      const ProgramRun run = RunCheckProgram(args, 30s);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
      EXPECT_EQ(json::parse(run.out)["port"], wanted.SlavePath());
      const std::vector<std::string> left = DirectoryEntries(locks.Path());
      EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left.front();
      std::size_t exclusive = 0;
      for (const auto& line : silent) exclusive += LineWatch(line->Path()).Exclusive() != 0;
      EXPECT_EQ(exclusive, 0u) << "lines not put back";
    }
  }
}

TEST(FindByNumber, KkmGoesWithTheScanOnly) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--kkm", "1", "/dev/null"},
                                               std::vector<std::string>{"--list", "--kkm", "1"},
                                               std::vector<std::string>{"--scan", "--kkm"},
                                               std::vector<std::string>{"--scan", "--kkm="}}) {
    const ProgramRun run = RunCheckProgram(args);
    EXPECT_EQ(run.exitCode, 64) << args[0];
    EXPECT_NE(run.err.find("--kkm"), std::string::npos) << run.err;
  }
}

}  // namespace
