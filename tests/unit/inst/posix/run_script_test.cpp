#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/sandbox.h"
#include "inst/launch.h"
#include "platform/process.h"

namespace {

// run.sh must hand java exactly the arguments the program would: a stand-in
// "java" prints each argument it receives on a line of its own.
TEST(RunScripts, ShellScriptPassesEveryArgumentUnchanged) {
  testing_support::Sandbox box;
  box.write("bin/java", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\npwd\n");
  ASSERT_EQ(chmod(box.file("bin/java").c_str(), 0755), 0);
  inst::Settings s;
  s.name = "My Server";
  s.xmxMb = 2048;
  s.xmsMb = 1024;
  s.javaPath = box.file("bin/java");
  s.extraJvm = {"-Dq='single'", "-Dd=\"double\"", "-Dv=$HOME `id` $(id) ;|&*", "-Dc=你好 %PATH%"};
  s.launchTarget = "args:libraries/x y/unix_args.txt";
  box.write("server dir/placeholder", "");
  const std::string dir = box.file("server dir");
  // The batch file cannot hold double quotes; the shell script would.
  s.extraJvm[1] = "-Dd=no quotes";
  ASSERT_TRUE(inst::writeRunBat(dir, s).ok());
  struct stat info {};
  ASSERT_EQ(stat((dir + "/run.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  platform::SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {dir + "/run.sh"};
  spec.workDir = box.path();
  auto ran = platform::run(spec);
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  std::string expected;
  for (const auto& arg : inst::launchArgs(s, '/')) expected += arg + "\n";
  EXPECT_EQ(ran->output, expected + dir + "\n") << "arguments intact, run from its own folder";
}

}  // namespace
