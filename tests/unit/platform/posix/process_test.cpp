#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>

#include "fixtures/build_paths.h"
#include "fixtures/child_lines.h"
#include "fixtures/fake_child.h"

using namespace std::chrono_literals;

namespace {

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

using testing_support::fakeChild;
using testing_support::readLine;
using testing_support::runOK;

TEST(Process, ReportsTheSignalThatEndedIt) {
  auto r = runOK(fakeChild({"signal", "15"}));
  EXPECT_EQ(r.status.text(), "signal: terminated");
  EXPECT_EQ(r.status.code, -1);
  EXPECT_EQ(r.status.signal, 15);

  auto child = platform::spawn(fakeChild({"sleep", "30"}));
  ASSERT_TRUE(child);
  (*child)->kill();
  EXPECT_EQ((*child)->wait().text(), "signal: killed");
  (*child)->kill();  // harmless afterwards
}

// The death signal is bound to the thread that forked: a child started by
// a short-lived thread must outlive that thread.
TEST(Process, ChildOutlivesTheThreadThatAskedForIt) {
  std::unique_ptr<platform::Child> child;
  std::thread([&] {
    auto r = platform::spawn(fakeChild({"sleep", "30"}));
    if (r) child = std::move(*r);
  }).join();
  ASSERT_TRUE(child);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(child->exited());
  EXPECT_TRUE(alive(child->pid()));
}

class Orphans : public ::testing::Test {
 protected:
  // Orphaned descendants are handed to this test process, so it can see
  // how they end.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // How an orphan that was handed to us ends: its terminating signal, or
  // -1 when it is still running after `limit`.
  static int endOf(pid_t pid, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      if (r < 0) return 0;  // not ours: it ended before being handed over
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  // Whether `pid` ended by SIGKILL within `limit`, whoever reaped it. A
  // descendant of a program that has ended is either handed to us, and then
  // its end is seen here, or was already reaped by its own parent (the
  // holder's reaper thread races the holder's _exit), and then no process
  // has that id any more. One still running after `limit` is killed.
  static bool killedOrGone(pid_t pid, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      if (r < 0 && ::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
};

TEST_F(Orphans, ChildrenDieWhenTheProgramIsKilled) {
  platform::SpawnSpec spec;
  spec.program = testing_support::kSpawnHolderProgram;
  spec.args = {"hold", testing_support::kFakeChildProgram};
  auto holder = platform::spawn(spec);
  ASSERT_TRUE(holder);
  const std::string line = readLine(**holder);
  ASSERT_FALSE(line.empty());
  const pid_t child = std::stoi(line);
  ASSERT_TRUE(alive(child));

  ::kill((*holder)->pid(), SIGKILL);
  EXPECT_EQ((*holder)->wait().text(), "signal: killed");
  EXPECT_EQ(endOf(child), SIGKILL) << "the child outlived the killed program";
}

TEST_F(Orphans, ExitKillsTheJobsProcessGroups) {
  platform::SpawnSpec spec;
  spec.program = testing_support::kSpawnHolderProgram;
  spec.args = {"exit-job", testing_support::kFakeChildProgram};
  auto holder = platform::spawn(spec);
  ASSERT_TRUE(holder);
  std::istringstream pids(readLine(**holder));
  pid_t child = 0, grandchild = 0;
  pids >> child >> grandchild;
  ASSERT_GT(grandchild, 0);

  ASSERT_TRUE((*holder)->writeInput("quit\n"));
  EXPECT_EQ((*holder)->wait().text(), "exit status 0");
  EXPECT_TRUE(killedOrGone(child)) << "the child in the job outlived the program";
  EXPECT_TRUE(killedOrGone(grandchild)) << "the grandchild in the job outlived the program";
}

TEST_F(Orphans, TimeLimitKillsTheWholeGroup) {
  auto spec = fakeChild({"grandchild"});
  spec.timeLimit = 300ms;
  auto child = platform::spawn(spec);
  ASSERT_TRUE(child);
  const pid_t grandchild = std::stoi(readLine(**child));
  const auto status = (*child)->wait();
  EXPECT_TRUE(status.timedOut);
  EXPECT_EQ(status.text(), "signal: killed");
  EXPECT_EQ(endOf(grandchild), SIGKILL) << "the grandchild in the same group outlived the time limit";
}

// A launcher that starts the real program and leaves: killing the child
// still ends what it left behind in its group.
TEST_F(Orphans, KillEndsTheGroupAfterItsLeaderHasGone) {
  platform::SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "sleep 60 & echo $!"};
  auto launcher = platform::spawn(spec);
  ASSERT_TRUE(launcher);
  const pid_t left = std::stoi(readLine(**launcher));
  EXPECT_EQ((*launcher)->wait().text(), "exit status 0");
  ASSERT_EQ(::kill(left, 0), 0) << "the program it started should still run";
  (*launcher)->kill();
  EXPECT_EQ(endOf(left), SIGKILL);
}

}  // namespace
