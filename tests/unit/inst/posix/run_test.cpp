// The life of a run with a stand-in "java" (a shell script), and waits
// shortened: crash restarts, the stop watchdog, events.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "fixtures/sandbox.h"
#include "inst/manager.h"

namespace {

using namespace std::chrono_literals;

// Fixture with a config store rooted in a sandbox and an event bus whose every event type is
// recorded under mu, since the handler and the test read seen from different threads.
class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed Init stops SetUp before config is ever dereferenced.
    auto opened = app::ConfigStore::Init(box.path());
    ASSERT_TRUE(opened.ok());
    config = std::move(*opened);
    bus.Subscribe([this](const events::Event& e) {
      std::lock_guard lock(mu);
      seen.push_back(e.type);
    });
  }

  // A proxy (no port check) whose "java" is `script`.
  void layOut(const std::string& name, const std::string& script, bool crashRestart) {
    // The script becomes servers/<name>/java and is made executable with 0755, so the manager can
    // launch it as the instance's java.
    box.write("servers/" + name + "/java", "#!/bin/sh\n" + script);
    ASSERT_EQ(chmod(box.file("servers/" + name + "/java").c_str(), 0755), 0);
    // The instance is a velocity core with a jar launch target and crashRestart taken from the
    // argument. The name is spliced into the JSON unescaped, so it must hold no quotes or
    // backslashes.
    box.write("servers/" + name + "/instance.json",
              "{\"name\":\"" + name + "\",\"core\":\"velocity\",\"javaPath\":\"" + box.file("servers/" + name + "/java") +
                  "\",\"launchTarget\":\"jar:x.jar\",\"policies\":{\"crashRestart\":" +
                  (crashRestart ? "true" : "false") + "}}");
  }

  std::string console(inst::Manager& m, const std::string& name) {
    std::string text;
    // Console(name) is dereferenced unchecked, so the instance must exist.
    for (const auto& line : (*m.Console(name))->Lines()) text += line + "\n";
    return text;
  }
  static std::string status(inst::Manager& m, const std::string& name) {
    return std::string(inst::wireName(m.Get(name)->status));
  }
  // Returns a copy taken under the lock, so callers can compare it while events still arrive.
  std::vector<std::string> events() {
    std::lock_guard lock(mu);
    return seen;
  }

  testing_support::Sandbox box;
  std::unique_ptr<app::ConfigStore> config;
  events::Bus bus;
  std::mutex mu;
  std::vector<std::string> seen;
  // Short waits: an ignored stop ends in a kill after 300 ms, crash restarts wait 50, 100 and then
  // 150 ms, and crashes are counted within a 600 s window.
  inst::RunTiming fast{
      .stopLimit = 300ms, .crashDelays = {50ms, 100ms, 150ms}, .crashWindow = 600s, .inputLimit = 100ms};
};

TEST_F(Runs, CrashesAreRestartedThreeTimesThenLeftStopped) {
  // The script prints a done line and exits with status 3, so every run counts as a crash.
  layOut("C", "echo 'Done (0.1s)!'\nexit 3\n", true);
  inst::Manager m(*config, bus, fast);
  ASSERT_TRUE(m.Start("C").ok());
  ASSERT_TRUE(testing_support::waitFor([&] { return console(m, "C").find("连续崩溃 3 次") != std::string::npos; }));
  const std::string text = console(m, "C");
  for (const char* line : {"[Kestrelix] 服务器进程已退出（exit status 3）",
                           "[Kestrelix] 检测到服务器异常退出，50ms 后自动重启（第 1/3 次）...",
                           "[Kestrelix] 检测到服务器异常退出，100ms 后自动重启（第 2/3 次）...",
                           "[Kestrelix] 检测到服务器异常退出，150ms 后自动重启（第 3/3 次）...",
                           "[Kestrelix] ⚠ 连续崩溃 3 次，已停止自动重启。请检查上方日志排查原因。"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(status(m, "C"), "stopped");
  // Eight events: the first start and the three restarts, each followed by its crash.
  EXPECT_TRUE(testing_support::waitFor([&] { return events().size() == 8u; }));
  EXPECT_EQ(events(), (std::vector<std::string>{"instance.start", "instance.crash", "instance.start", "instance.crash",
                                                "instance.start", "instance.crash", "instance.start",
                                                "instance.crash"}));
  // A manual start that crashes again within the window is not restarted.
  ASSERT_TRUE(m.Start("C").ok());
  // find and rfind differ only once the three-crashes notice appears a second time, which shows
  // the manual run crashed and was not restarted.
  ASSERT_TRUE(testing_support::waitFor([&] {
    const std::string now = console(m, "C");
    return now.find("连续崩溃 3 次") != now.rfind("连续崩溃 3 次");
  }));
}

// The pending restart gives up as soon as someone starts the server: it
// would otherwise start it a second time once its wait is over.
TEST_F(Runs, AManualStartDuringTheWaitWins) {
  // Only the first delay is raised, to 60 s, so the manual start surely comes while the restart is
  // still waiting; the console shows that delay as 1m0s.
  inst::RunTiming slow = fast;
  slow.crashDelays[0] = 60s;
  layOut("C", "read line\nexit 3\n", true);
  inst::Manager m(*config, bus, slow);
  ASSERT_TRUE(m.Start("C").ok());
  ASSERT_TRUE(m.Command("C", "crash").ok());  // any line ends this server
  ASSERT_TRUE(testing_support::waitFor(
      [&] { return console(m, "C").find("1m0s 后自动重启（第 1/3 次）") != std::string::npos; }));
  // restartAt is set while a restart waits and cleared once it ends.
  EXPECT_TRUE(m.Get("C")->restartAt.has_value());
  ASSERT_TRUE(m.Start("C").ok());
  EXPECT_TRUE(testing_support::waitFor([&] { return !m.Get("C")->restartAt.has_value(); }, 5s))
      << "the pending restart saw the newer run and ended";
  EXPECT_TRUE(m.Kill("C").ok());
  // Four events: start, crash, the manual start, then the stop from Kill. A second start from the
  // abandoned restart would make five.
  ASSERT_TRUE(testing_support::waitFor([&] { return events().size() == 4u; }));
  EXPECT_EQ(events(), (std::vector<std::string>{"instance.start", "instance.crash", "instance.start", "instance.stop"}));
}

// A server that runs or is on its way down keeps its files.
TEST_F(Runs, DeleteWaitsForTheServerToStop) {
  // exec makes the sleeping process the server itself, one that stays running for 30 s and never
  // reads its input.
  layOut("D", "echo 'Done (0.1s)!'\nexec sleep 30\n", false);
  inst::Manager m(*config, bus, fast);
  // In each state from starting through stopping, Delete must fail with a Conflict and keep the
  // instance.
  const auto refusedNow = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto refused = m.Delete("D", true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "请先停止服务器再删除");
    EXPECT_EQ(refused.error().kind, ErrorKind::Conflict);
    EXPECT_TRUE(m.Has("D"));
  };
  ASSERT_TRUE(m.Start("D").ok());
  refusedNow("starting");
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "D") == "running"; }));
  refusedNow("running");
  // A second start while running is refused, and the message names the current status.
  EXPECT_EQ(m.Start("D").error().message, "服务器当前状态为 running");
  EXPECT_EQ(m.Start("D").error().kind, ErrorKind::Conflict);
  ASSERT_TRUE(m.Stop("D").ok());
  refusedNow("stopping");
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "D") == "stopped"; }, 5s));
  // Stopping a server that is already stopped is also a Conflict.
  EXPECT_EQ(m.Stop("D").error().kind, ErrorKind::Conflict);
  // Once stopped, the delete goes through and the server's folder is gone.
  EXPECT_TRUE(m.Delete("D", true).ok());
  EXPECT_FALSE(std::filesystem::exists(box.file("servers/D")));
}

// Deaf never reads its input, so the stop goes unanswered and the 300 ms limit kills it. Quick
// reads one line, prints saved and exits, so it logs a normal shutdown with no timeout.
TEST_F(Runs, AStopThatIsIgnoredEndsInAKill) {
  layOut("Deaf", "echo 'Done (0.1s)!'\nexec sleep 30\n", false);
  layOut("Quick", "read line\necho saved\n", false);
  inst::Manager m(*config, bus, fast);
  ASSERT_TRUE(m.Start("Deaf").ok());
  ASSERT_TRUE(m.Start("Quick").ok());
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "Deaf") == "running"; }));
  ASSERT_TRUE(m.Stop("Deaf").ok());
  ASSERT_TRUE(m.Stop("Quick").ok());
  // Stop returns at once: Deaf is still stopping right after the call.
  EXPECT_EQ(status(m, "Deaf"), "stopping");
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "Deaf") == "stopped"; }, 5s));
  EXPECT_NE(console(m, "Deaf").find("[Kestrelix] 停止超时，强制结束进程\n"), std::string::npos);
  EXPECT_NE(console(m, "Quick").find("saved\n[Kestrelix] 服务器已正常关闭"), std::string::npos);
  EXPECT_EQ(console(m, "Quick").find("停止超时"), std::string::npos);
  EXPECT_TRUE(testing_support::waitFor([&] { return events().size() == 4u; }));
  const auto all = events();
  // Both runs end as stops, not crashes, although Deaf had to be killed.
  EXPECT_EQ(std::count(all.begin(), all.end(), "instance.stop"), 2) << "a requested stop is no crash";
}

// A server that no longer reads its console holds up nobody: a command
// fails with a plain answer, a stop returns at once and the watchdog still
// ends the process.
TEST_F(Runs, AServerThatDoesNotReadItsInputBlocksNothing) {
  layOut("Stuck", "echo 'Done (0.1s)!'\nexec sleep 30\n", false);
  inst::Manager m(*config, bus, fast);
  ASSERT_TRUE(m.Start("Stuck").ok());
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "Stuck") == "running"; }));
  // 32767 characters is the longest command accepted.
  const std::string longest(32767, 'x');
  Result<void> sent;
  // Each write lands in a pipe that sleep never drains, so within 100 tries one must fail once the
  // pipe is full.
  for (int i = 0; i < 100 && sent; ++i) sent = m.Command("Stuck", longest);  // until the pipe is full
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().message, "服务器没有读取控制台输入（可能已卡住），命令未送达");
  EXPECT_EQ(m.Command("Stuck", longest + "x").error().message, "命令过长（最多 32767 个字符）");
  // Counted the way the server counts: Java characters, not bytes.
  std::string chinese, emoji;
  // 20000 of "中" are 60000 bytes but 20000 Java characters, so they pass the length check and only
  // the full pipe refuses them. 16384 emoji take two Java characters each, 32768 in all, one over
  // the limit.
  for (int i = 0; i < 20000; ++i) chinese += "中";
  for (int i = 0; i < 16384; ++i) emoji += "\U0001F600";
  EXPECT_EQ(m.Command("Stuck", chinese).error().message, "服务器没有读取控制台输入（可能已卡住），命令未送达");
  EXPECT_EQ(m.Command("Stuck", emoji).error().message, "命令过长（最多 32767 个字符）");
  // The stop still returns, and the watchdog then kills the process.
  ASSERT_TRUE(m.Stop("Stuck").ok());
  ASSERT_TRUE(testing_support::waitFor([&] { return status(m, "Stuck") == "stopped"; }, 5s));
  EXPECT_NE(console(m, "Stuck").find("[Kestrelix] 停止超时，强制结束进程"), std::string::npos);
}

// With nothing running, ShutdownAll returns within 100 ms. With two servers running it returns
// only when both are stopped, A taking 0.2 s after it reads its line.
TEST_F(Runs, ShutdownAllWaitsForEveryServer) {
  layOut("A", "read line\nsleep 0.2\n", false);
  layOut("B", "read line\n", false);
  inst::Manager m(*config, bus, fast);
  const auto begun = std::chrono::steady_clock::now();
  m.ShutdownAll(5s);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 100ms) << "nothing running: at once";
  ASSERT_TRUE(m.Start("A").ok());
  ASSERT_TRUE(m.Start("B").ok());
  m.ShutdownAll(5s);
  EXPECT_EQ(status(m, "A"), "stopped");
  EXPECT_EQ(status(m, "B"), "stopped");
}

// Parent steps, an absolute path and a path that climbs out through ".." are all refused. A plain
// subfolder that does not exist yet gets a different error.
TEST_F(Runs, OpenDirRefusesWayOut) {
  layOut("S", "exit 0\n", false);
  inst::Manager m(*config, bus, fast);
  for (const char* sub : {"../other", "..", "/etc", "world/../../x"})
    EXPECT_EQ(m.OpenDir("S", sub).error().message, "非法子目录") << sub;
  EXPECT_EQ(m.OpenDir("S", "world").error().message, "目录尚不存在（服务器可能还没生成它）");
}

}  // namespace
