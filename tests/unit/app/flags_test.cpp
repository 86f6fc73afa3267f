/*
 * Tests parseFlags, which turns an argument list into flags and an exit code: -1 means keep
 * running, 0 follows help, and 2 comes with the usage text for bad input.
 */
#include <gtest/gtest.h>

#include "app/flags.h"

using app::parseFlags;

TEST(Flags, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    bool nogui, minimized;
    int port;
  } cases[] = {
      {{}, false, false, 27333},
      {{"-nogui"}, true, false, 27333},
      {{"--nogui", "-minimized=true"}, true, true, 27333},
      {{"-port", "8080"}, false, false, 8080},
      {{"-port=0", "-nogui=false"}, false, false, 0},
      {{"-nogui", "extra", "-port=1"}, true, false, 27333},  // flags end at the first argument
  };
  // In the "extra" case parsing stops at the first non-flag, so "-port=1" is never read and the
  // port stays at its default of 27333.
  for (const auto& c : cases) {
    auto p = parseFlags(c.args);
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.flags.nogui, c.nogui);
    EXPECT_EQ(p.flags.minimized, c.minimized);
    EXPECT_EQ(p.flags.port, c.port);
  }
}

TEST(Flags, BadInputPrintsUsageAndExitsWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"-bogus"}, {"-port"}, {"-port", "abc"}, {"-port=12x"}, {"-nogui=maybe"}, {"---port=1"}};
  for (const auto& args : bad) {
    auto p = parseFlags(args);
    EXPECT_EQ(p.exitCode, 2) << args[0];
    EXPECT_NE(p.output.find("仅启动本地服务，不打开窗口"), std::string::npos);
    EXPECT_NE(p.output.find("本地 Web 端口（被占用时自动改用随机端口）"), std::string::npos);
  }
  EXPECT_EQ(parseFlags({"-help"}).exitCode, 0);
}
