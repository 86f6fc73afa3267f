// Child processes on Windows: a kill ends the child with exit code 1, and
// each child's job object takes its whole process tree down with it, also
// when the program that started it is killed.
#include <windows.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/build_paths.h"
#include "fixtures/child_lines.h"
#include "fixtures/fake_child.h"

namespace {

using namespace std::chrono_literals;
using testing_support::fakeChild;
using testing_support::readLine;

// Whether process `pid` has ended, or ends within `limit`.
bool endsWithin(DWORD pid, std::chrono::milliseconds limit) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;  // no such process any more
  const bool ended = WaitForSingleObject(h, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  if (!ended) {
    HANDLE t = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (t) TerminateProcess(t, 1), CloseHandle(t);
  }
  CloseHandle(h);
  return ended;
}

// Ends only `pid` itself, as a crash or the task manager would: none of
// the jobs it made are touched.
void killOnly(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(h, nullptr);
  TerminateProcess(h, 9);
  CloseHandle(h);
}

// A program (spawn_holder) with a child in its job, and that child's own
// child started outside any job of the child's.
struct JobHolder {
  std::unique_ptr<platform::Child> program;
  DWORD child = 0, grandchild = 0;
};

JobHolder startJobHolder() {
  platform::SpawnSpec spec;
  spec.program = testing_support::kSpawnHolderProgram;
  spec.args = {"exit-job", testing_support::kFakeChildProgram};
  auto started = platform::spawn(spec);
  EXPECT_TRUE(started) << started.error().message;
  if (!started) return {};
  JobHolder holder{std::move(*started)};
  std::istringstream pids(readLine(*holder.program));
  pids >> holder.child >> holder.grandchild;
  return holder;
}

TEST(WinProcess, AKilledChildExitsWithStatusOne) {
  auto child = platform::spawn(fakeChild({"sleep", "30"}));
  ASSERT_TRUE(child);
  (*child)->kill();
  EXPECT_EQ((*child)->wait().text(), "exit status 1");
  (*child)->kill();  // harmless afterwards
}

TEST(WinJob, TheProcessTreeDiesWhenTheProgramIsKilled) {
  JobHolder holder = startJobHolder();
  ASSERT_GT(holder.grandchild, 0u);
  ASSERT_FALSE(endsWithin(holder.grandchild, 0ms)) << "the grandchild should run until the program dies";

  killOnly(static_cast<DWORD>(holder.program->pid()));
  EXPECT_EQ(holder.program->wait().text(), "exit status 9");
  EXPECT_TRUE(endsWithin(holder.child, 10s)) << "the child outlived the killed program";
  EXPECT_TRUE(endsWithin(holder.grandchild, 10s)) << "the grandchild outlived the killed program";
}

TEST(WinJob, ExitAndTimeLimitEndTheWholeTree) {
  JobHolder holder = startJobHolder();
  ASSERT_GT(holder.grandchild, 0u);
  ASSERT_TRUE(holder.program->writeInput("quit\n"));
  EXPECT_EQ(holder.program->wait().text(), "exit status 0");
  EXPECT_TRUE(endsWithin(holder.grandchild, 10s)) << "the grandchild outlived the program's exit";

  // Long enough for two process starts under Wine on a busy machine.
  auto limited = fakeChild({"grandchild"});
  limited.timeLimit = 3s;
  auto c = platform::spawn(limited);
  ASSERT_TRUE(c);
  const std::string line = readLine(**c);
  ASSERT_FALSE(line.empty()) << "the time limit ended the child before it started its own";
  const DWORD left = static_cast<DWORD>(std::stoul(line));
  const auto status = (*c)->wait();
  EXPECT_TRUE(status.timedOut);
  EXPECT_TRUE(endsWithin(left, 10s)) << "the grandchild outlived the time limit";
}

}  // namespace
