#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "fixtures/build_paths.h"
#include "fixtures/child_lines.h"
#include "fixtures/fake_child.h"
#include "fixtures/sandbox.h"

using namespace std::chrono_literals;

namespace {

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Whether `pid` ends within `limit`, whoever its parent is: its pidfd turns
// readable when it exits. A process that is gone altogether has ended too.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd ready{fd, POLLIN, 0};
  int n;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    n = poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0;
}

// Reaps a child of this process: how it ended, or nullopt when it is not ours.
std::optional<int> reap(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return std::nullopt;
  return status;
}

// Whether the system has queued a SIGKILL for `pid`, or it is already past
// running (a zombie, or gone): either way, it is being or has been killed.
bool killQueuedOrDead(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return true;
  const unsigned long long sigkill = 1ull << (SIGKILL - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:") && line.find_first_of("ZX", 6) != std::string::npos) return true;
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
      if (std::stoull(line.substr(7), nullptr, 16) & sigkill) return true;
  }
  return false;
}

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
// a short-lived thread must outlive that thread. A witness forked by that
// thread itself, with the same death signal, shows when the thread's end
// has sent its death signals: the system sends them to all of the thread's
// children at once.
TEST(Process, ChildOutlivesTheThreadThatAskedForIt) {
  std::unique_ptr<platform::Child> child;
  pid_t witness = -1;
  std::thread([&] {
    auto r = platform::spawn(fakeChild({"sleep", "30"}));
    if (r) child = std::move(*r);
    int armed[2];
    if (pipe2(armed, O_CLOEXEC) != 0) return;
    witness = fork();
    if (witness == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const char byte = 1;
      [[maybe_unused]] auto n = write(armed[1], &byte, 1);
      for (;;) pause();  // until the death signal
    }
    close(armed[1]);
    char byte;
    if (witness > 0 && read(armed[0], &byte, 1) != 1) witness = -1;  // the death signal is set from here on
    close(armed[0]);
  }).join();
  ASSERT_TRUE(child);
  ASSERT_GT(witness, 0);

  ASSERT_TRUE(endsWithin(witness, 10s)) << "the thread's end sent no death signal";
  const auto ended = reap(witness);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);

  EXPECT_FALSE(child->exited());
  EXPECT_FALSE(killQueuedOrDead(child->pid())) << "the child was given the thread's death signal";
}

// A program started to outlive us (the browser, the file manager) is not
// our child: nothing here has to reap it, so nothing is left to linger as
// a zombie, and it runs in a session of its own.
TEST(Process, DetachedProgramIsNoChildOfOurs) {
  testing_support::Sandbox box;
  const std::string fifo = box.file("said");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int said = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(said, 0);
  // Fields 1 and 6 of its stat: its id and its session's.
  ASSERT_TRUE(platform::startDetached(
      "/bin/sh", {"-c", "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat; echo \"$pid $sid\" > \"$0\"", fifo}));

  siginfo_t info{};
  EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1) << "a child was left for us to reap";
  EXPECT_EQ(errno, ECHILD);

  pollfd ready{said, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10'000), 1) << "the program did not run";
  char buf[64] = {};
  ASSERT_GT(read(said, buf, sizeof buf - 1), 0);
  close(said);
  std::istringstream words(buf);
  pid_t pid = 0, session = 0;
  words >> pid >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(session, pid);
}

class Orphans : public ::testing::Test {
 protected:
  // Orphaned descendants are handed to this test process, so it can see
  // how they end.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Ends a descendant that outlived `limit`.
  static void killLeftover(pid_t pid) {
    ::kill(pid, SIGKILL);
    reap(pid);
  }

  // How an orphan that was handed to us ends: its terminating signal (0 for
  // an exit, or when it ended before being handed over), or -1 when it is
  // still running after `limit`. Its parent must have ended already, so it
  // is ours by the time it ends.
  static int endOf(pid_t pid, std::chrono::milliseconds limit = 5s) {
    if (!endsWithin(pid, limit)) {
      killLeftover(pid);
      return -1;
    }
    const auto status = reap(pid);
    return status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
  }

  // Whether `pid` ended by SIGKILL within `limit`, whoever reaped it. A
  // descendant of a program that has ended is either handed to us, and then
  // its end is seen here, or was already reaped by its own parent (the
  // holder's reaper thread races the holder's _exit). One still running
  // after `limit` is killed.
  static bool killedOrGone(pid_t pid, std::chrono::milliseconds limit = 5s) {
    if (!endsWithin(pid, limit)) {
      killLeftover(pid);
      return false;
    }
    const auto status = reap(pid);
    return !status || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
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
