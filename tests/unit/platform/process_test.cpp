// Child processes as every system starts them: the arguments arrive as
// they were given, the directory and environment are the ones asked for,
// standard error joins the output, and the end is reported as it happened.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/child_lines.h"
#include "fixtures/fake_child.h"
#include "fixtures/sandbox.h"

namespace {

using namespace std::chrono_literals;
using testing_support::fakeChild;
using testing_support::readLine;
using testing_support::runOK;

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

// What a shell would expand and what Windows' command-line quoting would
// take apart.
TEST(Process, PassesArgumentsAsTheyAre) {
  const std::vector<std::string> args = {
      "two words", "$(touch /tmp/ksx-pwned)", "'quoted'", "a;b|c",      "",          "*",
      "%PATH%",    "a&b|c<d>e^f",             "trailing\\", "a\\\"b",   "\"quoted\"", "\\\\server\\share\\",
      "参数 中文"};
  std::vector<std::string> all = {"echo"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = runOK(fakeChild(all));
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(r.output, expected);
  EXPECT_TRUE(r.status.success());
}

TEST(Process, UsesTheGivenDirectoryAndExactlyTheGivenEnvironment) {
  testing_support::Sandbox box;
  auto spec = fakeChild({"pwd"});
  spec.workDir = box.path();
  EXPECT_EQ(runOK(spec).output, box.path() + "\n");

  spec = fakeChild({"env"});
  spec.env = std::vector<std::string>{"A=1", "B=two words"};
  EXPECT_EQ(withoutLoaderVariables(runOK(spec).output), "A=1\nB=two words\n");
}

TEST(Process, JoinsStandardErrorIntoOutputAndEchoesInput) {
  EXPECT_EQ(runOK(fakeChild({"stderr", "problem"})).output, "problem\nout\n");
  auto quiet = fakeChild({"stderr", "problem"});
  quiet.discardErrors = true;
  EXPECT_EQ(runOK(quiet).output, "out\n");

  auto child = platform::spawn(fakeChild({"cat"}));
  ASSERT_TRUE(child);
  ASSERT_TRUE((*child)->writeInput("say hello\n"));
  EXPECT_EQ(readLine(**child), "say hello");
  (*child)->closeInput();
  EXPECT_EQ((*child)->wait().text(), "exit status 0");
  EXPECT_FALSE((*child)->writeInput("late\n"));
}

// A child that never reads its input: a write with a deadline gives up
// instead of waiting with it, and the child can still be ended.
TEST(Process, AWriteToAChildThatDoesNotReadGivesUpAtItsDeadline) {
  auto child = platform::spawn(fakeChild({"sleep", "30"}));
  ASSERT_TRUE(child);
  const std::string more(4 << 20, 'x');  // more than any pipe holds
  auto written = (*child)->writeInput(more, 100ms);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, ErrorKind::Conflict);
  EXPECT_FALSE((*child)->writeInput(more, 100ms)) << "and again";
  (*child)->kill();
  EXPECT_FALSE((*child)->wait().success());
}

TEST(Process, ReportsTheExitCode) {
  for (int code : {0, 1, 42}) {
    auto r = runOK(fakeChild({"exit", std::to_string(code)}));
    EXPECT_EQ(r.status.code, code);
    EXPECT_EQ(r.status.text(), "exit status " + std::to_string(code));
    EXPECT_FALSE(r.status.timedOut);
  }
  auto child = platform::spawn(fakeChild({"sleep", "30"}));
  ASSERT_TRUE(child);
  EXPECT_FALSE((*child)->waitFor(50ms));
  EXPECT_FALSE((*child)->exited());
}

TEST(Process, StartFailuresAreErrors) {
  auto usage = platform::spawn(fakeChild({}));
  ASSERT_TRUE(usage);  // starts; exits with usage

  platform::SpawnSpec spec;
  spec.program = "ksx-no-such-program";
  auto r = platform::spawn(spec);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "找不到可执行文件 \"ksx-no-such-program\"");

  spec.program = "/nonexistent/dir/prog";
  r = platform::spawn(spec);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("/nonexistent/dir/prog"), std::string::npos);

  testing_support::Sandbox box;
  spec = fakeChild({"pwd"});
  spec.workDir = box.file("missing");
  r = platform::spawn(spec);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("进入工作目录 " + spec.workDir + " 失败: ")) << r.error().message;
}

}  // namespace
