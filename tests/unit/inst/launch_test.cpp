/*
 * Tests how an instance's settings become a Java command line and the startup files written beside
 * it. launchArgs builds the arguments in this order: heap sizes, the UTF-8 file encoding, the
 * extra options, then the jar or @argument file and nogui. writeRunBat renders that list as a
 * quoted batch file and adds user_jvm_args.txt for argument-file targets. It refuses settings it
 * cannot quote and leaves the old script untouched. applyLog4jMitigation adds JVM options, and for
 * some versions a downloaded configuration file, chosen by Minecraft version through a catalogue
 * served by a test upstream.
 */
#include "inst/launch.h"

#include <gtest/gtest.h>

#include "fixtures/catalogue_fixture.h"
#include "fixtures/sandbox.h"

namespace {

// Baseline settings: a Java path with a space, a 2048/1024 MB heap and a jar target. Each test
// changes only what it checks.
inst::Settings paper() {
  inst::Settings s;
  s.name = "My Server";
  s.javaPath = "/opt/java 21/bin/java";
  s.xmxMb = 2048;
  s.xmsMb = 1024;
  s.launchTarget = "jar:server.jar";
  return s;
}

// The separator only rewrites the slashes inside an @argument-file path. An unknown target prefix
// adds nothing after the fixed options, not even nogui.
TEST(LaunchArgs, OrderAndTargets) {
  struct Case {
    const char* what;
    std::string target;
    std::vector<std::string> extra;
    char separator;
    std::vector<std::string> tail;  // after -Dfile.encoding=UTF-8
  } cases[] = {
      {"jar", "jar:server.jar", {}, '/', {"-jar", "server.jar", "nogui"}},
      {"extra options keep their order before the target",
       "jar:paper.jar",
       {"-XX:+UseG1GC", "-Da=1", "-XX:+UseG1GC"},
       '/',
       {"-XX:+UseG1GC", "-Da=1", "-XX:+UseG1GC", "-jar", "paper.jar", "nogui"}},
      {"argument file for Windows",
       "args:libraries/net/neoforged/neoforge/21.1.1/win_args.txt",
       {},
       '\\',
       {"@libraries\\net\\neoforged\\neoforge\\21.1.1\\win_args.txt", "nogui"}},
      {"argument file for POSIX",
       "args:libraries/net/neoforged/neoforge/21.1.1/unix_args.txt",
       {},
       '/',
       {"@libraries/net/neoforged/neoforge/21.1.1/unix_args.txt", "nogui"}},
      {"unknown target form", "exe:server.exe", {}, '/', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    inst::Settings s = paper();
    s.launchTarget = c.target;
    s.extraJvm = c.extra;
    // Every case starts with -Xms before -Xmx, then the encoding option.
    std::vector<std::string> expected{"-Xms1024M", "-Xmx2048M", "-Dfile.encoding=UTF-8"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(inst::launchArgs(s, c.separator), expected);
  }
}

// In the title, % is doubled and & ( ) each get a caret. Inside the quoted command, only % is
// doubled, so the ^& in the option stays as written.
TEST(RunScripts, BatchFileIsExactAndEscaped) {
  testing_support::Sandbox box;
  inst::Settings s = paper();
  s.name = "100% (A&B) 我的服务器";
  s.javaPath = "C:\\Java 100%\\bin\\java.exe";
  s.extraJvm = {"-Dname=50%^&"};
  ASSERT_TRUE(inst::writeRunBat(box.path(), s).ok());
  EXPECT_EQ(box.read("run.bat"),
            "@echo off\r\n"
            "chcp 65001 >nul\r\n"
            "title 100%% ^(A^&B^) 我的服务器 - Kestrelix\r\n"
            "cd /d \"%~dp0\"\r\n"
            "\"C:\\Java 100%%\\bin\\java.exe\" \"-Xms1024M\" \"-Xmx2048M\" \"-Dfile.encoding=UTF-8\" "
            "\"-Dname=50%%^&\" \"-jar\" \"server.jar\" \"nogui\"\r\n"
            "pause\r\n");
  // batEscapeTitle doubles % and puts a caret before each of ^ & | < > ( ).
  EXPECT_EQ(inst::batEscapeTitle("%^&|<>()x"), "%%^^^&^|^<^>^(^)x");
  EXPECT_FALSE(std::ifstream(box.file("user_jvm_args.txt")).good()) << "only for argument-file targets";
}

// java splits its command line by the Windows C runtime's rules: a run of
// backslashes before a double quote is halved, so one that ends a quoted
// argument must be doubled; elsewhere backslashes are literal.
TEST(RunScripts, BatchArgumentsKeepTheirBackslashes) {
  const struct {
    std::string option;
    std::string quoted;
  } cases[] = {
      {"-Dpath=C:\\dir\\", "\"-Dpath=C:\\dir\\\\\""},
      {"-Dpath=C:\\dir\\\\", "\"-Dpath=C:\\dir\\\\\\\\\""},
      {"\\", "\"\\\\\""},
      {"\\\\\\", "\"\\\\\\\\\\\\\""},
      {"\\\\server\\share\\", "\"\\\\server\\share\\\\\""},
      {"-Da=\\b\\\\c", "\"-Da=\\b\\\\c\""},
      {"-Dp=50%\\", "\"-Dp=50%%\\\\\""},
      {"-Dx=a\\ ", "\"-Dx=a\\ \""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    testing_support::Sandbox box;
    inst::Settings s = paper();
    s.javaPath = "C:\\Program Files\\Java\\bin\\java.exe";
    s.extraJvm = {c.option, "-Dnext=1"};
    ASSERT_TRUE(inst::writeRunBat(box.path(), s).ok());
    EXPECT_EQ(box.read("run.bat"),
              "@echo off\r\n"
              "chcp 65001 >nul\r\n"
              "title My Server - Kestrelix\r\n"
              "cd /d \"%~dp0\"\r\n"
              "\"C:\\Program Files\\Java\\bin\\java.exe\" \"-Xms1024M\" \"-Xmx2048M\" \"-Dfile.encoding=UTF-8\" " +
                  c.quoted + " \"-Dnext=1\" \"-jar\" \"server.jar\" \"nogui\"\r\n"
                  "pause\r\n");
  }
}

// An argument-file target also gets user_jvm_args.txt holding the heap sizes. run.bat passes the
// @file with Windows backslashes.
TEST(RunScripts, ArgumentFileTargetsGetTheHeapFile) {
  testing_support::Sandbox box;
  inst::Settings s = paper();
  s.launchTarget = "args:libraries/net/neoforged/neoforge/21.1.1/win_args.txt";
  ASSERT_TRUE(inst::writeRunBat(box.path(), s).ok());
  // The file has a comment line, then -Xms and -Xmx, each ending in a bare LF.
  EXPECT_EQ(box.read("user_jvm_args.txt"), "# Kestrelix 生成\n-Xms1024M\n-Xmx2048M\n");
  EXPECT_NE(box.read("run.bat").find("\"@libraries\\net\\neoforged\\neoforge\\21.1.1\\win_args.txt\" \"nogui\""),
            std::string::npos);
}

// A double quote, a line break or a control character cannot be written inside a quoted batch
// argument. Each case gets BadRequest, and the old run.bat still reads old, so nothing is written
// before the check.
TEST(RunScripts, WhatABatchFileCannotQuoteIsRefused) {
  struct Case {
    const char* what;
    void (*spoil)(inst::Settings&);
  } cases[] = {
      {"quote in an option", [](inst::Settings& s) { s.extraJvm = {"-Da=\"x\""}; }},
      {"line break in an option", [](inst::Settings& s) { s.extraJvm = {"-Da=1\r\ncalc.exe"}; }},
      {"quote in the java path", [](inst::Settings& s) { s.javaPath = "C:\\a\"b\\java.exe"; }},
      {"control character in the name", [](inst::Settings& s) { s.name = "a\x1b[31m"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::Sandbox box;
    box.write("run.bat", "old");
    inst::Settings s = paper();
    c.spoil(s);
    auto written = inst::writeRunBat(box.path(), s);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ErrorKind::BadRequest);
    EXPECT_EQ(box.read("run.bat"), "old");
  }
}

// Uses the official source, whose version manifest the upstream fixture redirects to a constructed
// log4j manifest.
class Log4jMitigation : public testing_support::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    useSource("official");
    testing_support::upstream().alias("/mojangMeta/mc/game/version_manifest_v2.json",
                                      testing_support::constructedUpstream() + "/mojang/version_manifest_log4j.json");
  }

  // Runs the mitigation for mc on fresh baseline settings. It returns the JVM options added to
  // extraJvm and fills log with the task's log lines.
  std::vector<std::string> mitigate(const std::string& mc, std::vector<std::string>& log) {
    auto created = tasks.New("t", {"step"});
    inst::Settings s = paper();
    s.mc = mc;
    auto applied = inst::applyLog4jMitigation(*cat, ctx, *created.task, box.path(), s);
    EXPECT_TRUE(applied.ok()) << applied.error().message;
    log = created.task->Snapshot().log;
    return s.extraJvm;
  }

  tasks::Manager tasks;
};

// Version 1.18.1 and later get nothing. 1.17.1 gets only the no-lookups flag, with no log line.
// 1.16.5 also gets the configuration file, which is saved in the instance folder and logged.
TEST_F(Log4jMitigation, ByVersion) {
  const std::string lookups = "-Dlog4j2.formatMsgNoLookups=true";
  const std::string config = "-Dlog4j.configurationFile=log4j2_112-116.xml";
  std::vector<std::string> log;
  EXPECT_EQ(mitigate("1.18.2", log), std::vector<std::string>{});
  EXPECT_EQ(mitigate("1.18.1", log), std::vector<std::string>{});
  EXPECT_EQ(mitigate("1.17.1", log), std::vector<std::string>{lookups});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(mitigate("1.16.5", log), (std::vector<std::string>{lookups, config}));
  EXPECT_EQ(log, std::vector<std::string>{"已启用 log4shell 漏洞缓解（Mojang 官方方案）"});
  EXPECT_NE(box.read("log4j2_112-116.xml").find("<Configuration"), std::string::npos);
}

// With the launcher host down, the lookups flag is still added. Only the configuration option is
// missing, and the failure is logged as not stopping the server from starting.
TEST_F(Log4jMitigation, AFailedDownloadOnlyLosesTheConfiguration) {
  testing_support::upstream().setDown("/mojangLauncher");
  std::vector<std::string> log;
  EXPECT_EQ(mitigate("1.16.5", log), std::vector<std::string>{"-Dlog4j2.formatMsgNoLookups=true"});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("log4j 防护配置下载失败（不影响开服，仅安全性降低）: ")) << log[0];
}

}  // namespace
