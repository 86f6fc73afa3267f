/*
 * Checks that CleanEnv drops Java variables by exact name in any letter case, and keeps every
 * other variable in its original relative order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/scoped_env.h"
#include "procutil/hygiene.h"

namespace {

TEST(CleanEnv, DropsJavaVariablesByNameInAnyCase) {
  // The list is taken inside the lambda, while the ScopedEnv objects still exist.
  const auto env = [] {
    testing_support::ScopedEnv javaHome("java_home", "C:\\jdk"), options("JAVA_TOOL_OPTIONS", "-Xmx1G"),
        classpath("Classpath", "x.jar"), mine("MY_JAVA_HOME", "/keep"), plain("KSX_PLAIN", "a=b");
    return procutil::CleanEnv();
  }();

  auto has = [&](const std::string& entry) { return std::find(env.begin(), env.end(), entry) != env.end(); };
  EXPECT_FALSE(has("java_home=C:\\jdk"));
  EXPECT_FALSE(has("JAVA_TOOL_OPTIONS=-Xmx1G"));
  EXPECT_FALSE(has("Classpath=x.jar"));
  // MY_JAVA_HOME only contains JAVA_HOME, so a match is on the whole name, not part of it.
  EXPECT_TRUE(has("MY_JAVA_HOME=/keep"));
  EXPECT_TRUE(has("KSX_PLAIN=a=b"));
  // Kept entries stay in their order.
  const auto mine = std::find(env.begin(), env.end(), "MY_JAVA_HOME=/keep");
  const auto plain = std::find(env.begin(), env.end(), "KSX_PLAIN=a=b");
  EXPECT_LT(mine, plain);
}

}  // namespace
