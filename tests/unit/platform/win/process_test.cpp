// Child processes on Windows: the command line carries the arguments as
// they are, and each child's job object takes its whole process tree down
// with it, also when the program that started it is killed.
#include <windows.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/sandbox.h"
#include "platform/process.h"

using namespace std::chrono_literals;

namespace {

platform::SpawnSpec fake(std::vector<std::string> args) {
  platform::SpawnSpec s;
  s.program = KSX_FAKE_CHILD;
  s.args = std::move(args);
  return s;
}

platform::RunResult runOK(const platform::SpawnSpec& spec) {
  auto r = platform::run(spec);
  EXPECT_TRUE(r) << r.error().message;
  return r ? *r : platform::RunResult{};
}

std::string readLine(platform::Child& c) {
  std::string line;
  char ch;
  while (true) {
    auto n = c.readOutput(&ch, 1);
    if (!n || *n == 0 || ch == '\n') return line;
    line += ch;
  }
}

// The environment a child printed, less what Wine's loader adds to every
// process it starts (WINE… and the system drive and folder).
std::string withoutLoaderVariables(const std::string& env) {
  std::istringstream lines(env);
  std::string line, kept;
  while (std::getline(lines, line))
    if (!line.starts_with("WINE") && !line.starts_with("SystemDrive=") && !line.starts_with("SystemRoot="))
      kept += line + "\n";
  return kept;
}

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

}  // namespace

TEST(WinProcess, PassesArgumentsAsTheyAreThroughTheCommandLine) {
  const std::vector<std::string> args = {"two words", "trailing\\",  "a\\\"b",    "",  "\"quoted\"",
                                         "%PATH%",    "a&b|c<d>e^f", "参数 中文", "\\\\server\\share\\"};
  std::vector<std::string> all = {"echo"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = runOK(fake(all));
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(r.output, expected);
  EXPECT_TRUE(r.status.success());
}

TEST(WinProcess, UsesTheGivenDirectoryAndExactlyTheGivenEnvironment) {
  testing_support::Sandbox box;
  auto spec = fake({"pwd"});
  spec.workDir = box.path();
  EXPECT_EQ(runOK(spec).output, box.path() + "\n");

  spec = fake({"env"});
  spec.env = std::vector<std::string>{"A=1", "B=two words"};
  EXPECT_EQ(withoutLoaderVariables(runOK(spec).output), "A=1\nB=two words\n");
}

TEST(WinProcess, JoinsStandardErrorIntoOutputAndEchoesInput) {
  EXPECT_EQ(runOK(fake({"stderr", "problem"})).output, "problem\nout\n");
  auto quiet = fake({"stderr", "problem"});
  quiet.discardErrors = true;
  EXPECT_EQ(runOK(quiet).output, "out\n");

  auto child = platform::spawn(fake({"cat"}));
  ASSERT_TRUE(child);
  ASSERT_TRUE((*child)->writeInput("say hello\n"));
  EXPECT_EQ(readLine(**child), "say hello");
  (*child)->closeInput();
  EXPECT_EQ((*child)->wait().text(), "exit status 0");
  EXPECT_FALSE((*child)->writeInput("late\n"));
}

TEST(WinProcess, ReportsHowTheChildEnded) {
  for (int code : {0, 1, 42}) {
    auto r = runOK(fake({"exit", std::to_string(code)}));
    EXPECT_EQ(r.status.code, code);
    EXPECT_EQ(r.status.text(), "exit status " + std::to_string(code));
  }

  auto child = platform::spawn(fake({"sleep", "30"}));
  ASSERT_TRUE(child);
  EXPECT_FALSE((*child)->waitFor(50ms));
  (*child)->kill();
  EXPECT_EQ((*child)->wait().text(), "exit status 1");
  (*child)->kill();  // harmless afterwards

  platform::SpawnSpec missing;
  missing.program = "ksx-no-such-program";
  auto r = platform::spawn(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "找不到可执行文件 \"ksx-no-such-program\"");
}

TEST(WinJob, TheProcessTreeDiesWhenTheProgramIsKilled) {
  platform::SpawnSpec spec;
  spec.program = KSX_SPAWN_HOLDER;
  spec.args = {"exit-job", KSX_FAKE_CHILD};
  auto holder = platform::spawn(spec);
  ASSERT_TRUE(holder);
  std::istringstream pids(readLine(**holder));
  DWORD child = 0, grandchild = 0;
  pids >> child >> grandchild;
  ASSERT_GT(grandchild, 0u);
  ASSERT_FALSE(endsWithin(grandchild, 0ms)) << "the grandchild should run until the program dies";

  killOnly(static_cast<DWORD>((*holder)->pid()));
  EXPECT_EQ((*holder)->wait().text(), "exit status 9");
  EXPECT_TRUE(endsWithin(child, 10s)) << "the child outlived the killed program";
  EXPECT_TRUE(endsWithin(grandchild, 10s)) << "the grandchild outlived the killed program";
}

TEST(WinJob, ExitAndTimeLimitEndTheWholeTree) {
  platform::SpawnSpec spec;
  spec.program = KSX_SPAWN_HOLDER;
  spec.args = {"exit-job", KSX_FAKE_CHILD};
  auto holder = platform::spawn(spec);
  ASSERT_TRUE(holder);
  std::istringstream pids(readLine(**holder));
  DWORD child = 0, grandchild = 0;
  pids >> child >> grandchild;
  ASSERT_GT(grandchild, 0u);
  ASSERT_TRUE((*holder)->writeInput("quit\n"));
  EXPECT_EQ((*holder)->wait().text(), "exit status 0");
  EXPECT_TRUE(endsWithin(grandchild, 10s)) << "the grandchild outlived the program's exit";

  auto limited = fake({"grandchild"});
  limited.timeLimit = 300ms;
  auto c = platform::spawn(limited);
  ASSERT_TRUE(c);
  const DWORD left = static_cast<DWORD>(std::stoul(readLine(**c)));
  const auto status = (*c)->wait();
  EXPECT_TRUE(status.timedOut);
  EXPECT_TRUE(endsWithin(left, 10s)) << "the grandchild outlived the time limit";
}
