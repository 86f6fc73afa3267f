#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "procutil/hygiene.h"

namespace {

TEST(CleanEnv, DropsJavaVariablesByNameInAnyCase) {
  ::setenv("java_home", "C:\\jdk", 1);
  ::setenv("JAVA_TOOL_OPTIONS", "-Xmx1G", 1);
  ::setenv("Classpath", "x.jar", 1);
  ::setenv("MY_JAVA_HOME", "/keep", 1);
  ::setenv("KSX_PLAIN", "a=b", 1);
  const auto env = procutil::CleanEnv();
  ::unsetenv("java_home");
  ::unsetenv("JAVA_TOOL_OPTIONS");
  ::unsetenv("Classpath");
  ::unsetenv("MY_JAVA_HOME");
  ::unsetenv("KSX_PLAIN");

  auto has = [&](const std::string& entry) { return std::find(env.begin(), env.end(), entry) != env.end(); };
  EXPECT_FALSE(has("java_home=C:\\jdk"));
  EXPECT_FALSE(has("JAVA_TOOL_OPTIONS=-Xmx1G"));
  EXPECT_FALSE(has("Classpath=x.jar"));
  EXPECT_TRUE(has("MY_JAVA_HOME=/keep"));
  EXPECT_TRUE(has("KSX_PLAIN=a=b"));
  // Kept entries stay in their order.
  const auto mine = std::find(env.begin(), env.end(), "MY_JAVA_HOME=/keep");
  const auto plain = std::find(env.begin(), env.end(), "KSX_PLAIN=a=b");
  EXPECT_LT(mine, plain);
}

}  // namespace
