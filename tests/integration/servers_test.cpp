// Running servers through the real program, with the fake Minecraft server
// standing in for a real one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/json.h"
#include "fixtures/raw_client.h"
#include "fixtures/fake_server.h"
#include "fixtures/http_fixture.h"
#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Parses a response's body as JSON; it is used only where a response is expected.
Json body(const httplib::Result& res) { return Json::parse(res->body); }

// Each test builds its own program in k, because each one lays out different servers before the
// program starts. The helpers then go through k's client and token header.
class Servers : public ::testing::Test {
 protected:
  // Start, stop and kill take no arguments, so the empty object is the default body.
  httplib::Result post(const std::string& path, const std::string& json = "{}") {
    return k->client().Post(path, k->tokenHeader(), json, "application/json");
  }
  // Fetches the full instance list on every call so the status is current. It returns null when no
  // instance has the name.
  Json summary(const std::string& name) {
    const Json list = body(k->client().Get("/api/instances", k->tokenHeader()));
    for (const auto& s : list["data"])
      if (s["name"] == name) return s;
    return nullptr;
  }
  // Polls the summary until its status matches or the limit runs out, 20 s by default.
  bool reaches(const std::string& name, const std::string& status, std::chrono::milliseconds limit = 20s) {
    return waitFor([&] { return summary(name)["status"] == status; }, limit);
  }
  // The console so far: the stream's backlog, read until it goes quiet.
  std::string consoleText(const std::string& name) {
    // A fresh connection each time replays the console backlog from the start, so every call sees
    // all lines so far.
    RawConnection conn(k->program->port());
    conn.send("GET /api/instances/" + name + "/console HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " +
              k->program->token() + "\r\n\r\n");
    return conn.read(500ms);
  }
  bool consoleShows(const std::string& name, const std::string& text, std::chrono::milliseconds limit = 20s) {
    return waitFor([&] { return consoleText(name).find(text) != std::string::npos; }, limit);
  }

  // The fake server prints its process id at start-up.
  int javaPid(const std::string& name) {
    // The fake server prints a line like "(pid 4321)". The substr skips the five characters "(pid
    // ", and stoi stops at ')', which gives 4321. The result is -1 while that line has not
    // appeared yet.
    const std::string console = consoleText(name);
    const size_t at = console.find("(pid ");
    return at == std::string::npos ? -1 : std::stoi(console.substr(at + 5));
  }

  // Created in each test; the last test calls start() on it to launch the program again.
  std::unique_ptr<Running> k;
};

TEST_F(Servers, StartCommandsPlayersAndAGracefulStop) {
  // The hook answers 204 to every request on /hook and records each one for the checks at the end.
  FixtureServer hook;
  hook.on("/hook", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  k = std::make_unique<Running>([](const Sandbox& box) { layOutServer(box, {}); });
  ASSERT_TRUE(k->program->ok());
  // The webhook is set before the first start so that the start event is delivered too.
  ASSERT_EQ(k->client().Put("/api/config", k->tokenHeader(), Json{{"webhookUrl", hook.url("/hook")}}.dump(),
                            "application/json")->status, 200);
  ASSERT_EQ(body(post("/api/instances/Fake/start"))["data"], "ok");
  // A second start during start-up is refused. rfind(..., 0) == 0 only checks that the message
  // begins with the current-status prefix, because the status it names can vary.
  EXPECT_EQ(body(post("/api/instances/Fake/start"))["error"].get<std::string>().rfind("服务器当前状态为 ", 0), 0u);
  ASSERT_TRUE(reaches("Fake", "running")) << "the Done line makes it running";

  // The fake server answers "join" and "leave" with the join and leave lines the program counts as
  // online players.
  ASSERT_EQ(post("/api/instances/Fake/command", R"({"cmd":"join Steve"})")->status, 200);
  ASSERT_TRUE(waitFor([&] { return summary("Fake")["onlineCount"] == 1; }));
  post("/api/instances/Fake/command", R"({"cmd":"leave Steve"})");
  ASSERT_TRUE(waitFor([&] { return summary("Fake")["onlineCount"] == 0; }));
  // A command of only blanks is still accepted with 200.
  EXPECT_EQ(post("/api/instances/Fake/command", R"({"cmd":"   "})")->status, 200);
  EXPECT_GE(summary("Fake")["uptimeSec"], 0);

  // Stop answers as soon as it is begun; the server finishes stopping later, hence the wait.
  ASSERT_EQ(body(post("/api/instances/Fake/stop"))["data"], "ok");
  ASSERT_TRUE(reaches("Fake", "stopped"));
  // The fake server writes "saved" when it saves on a stop, which shows that the stop went through
  // saving rather than a kill.
  EXPECT_TRUE(std::filesystem::exists(k->dir.file("servers/Fake/saved")));
  const std::string console = consoleText("Fake");
  for (const char* line : {"[Kestrelix] 启动: java -Xms64M -Xmx256M -Dfile.encoding=UTF-8 -jar server.jar nogui",
                           "\\u003e join Steve", "Steve joined the game", "[Kestrelix] 正在保存世界并停止服务器...",
                           "[Kestrelix] 服务器已正常关闭"})
    EXPECT_NE(console.find(line), std::string::npos) << line;
  EXPECT_EQ(console.find("\"> \""), std::string::npos) << "a blank command writes nothing";
  // After the stop, kill and stop both give the same not-running error.
  EXPECT_EQ(body(post("/api/instances/Fake/kill"))["error"], "服务器未在运行");
  EXPECT_EQ(body(post("/api/instances/Fake/stop"))["error"], "服务器未在运行");

  // Each event reached the webhook, in order.
  ASSERT_TRUE(waitFor([&] { return hook.requests("/hook") >= 4; }));
  const Json expected[] = {
      {{"type", "instance.start"}, {"data", {{"instance", "Fake"}}}},
      {{"type", "player.join"}, {"data", {{"instance", "Fake"}, {"player", "Steve"}}}},
      {{"type", "player.leave"}, {"data", {{"instance", "Fake"}, {"player", "Steve"}}}},
      {{"type", "instance.stop"}, {"data", {{"instance", "Fake"}}}},
  };
  // The wait above asks for at least four deliveries because webhooks arrive asynchronously. This
  // check then asks for exactly four.
  const auto delivered = hook.seen("/hook");
  ASSERT_EQ(delivered.size(), std::size(expected));
  for (size_t i = 0; i < delivered.size(); ++i) {
    Json event = Json::parse(delivered[i].body);
    // The time field differs on every run, so it is removed; everything else must match in order.
    event.erase("time");
    EXPECT_EQ(event, expected[i]) << i;
  }
}

TEST_F(Servers, StartRefusals) {
  int busyPort = 0;
  k = std::make_unique<Running>([&](const Sandbox& box) {
    // layOutServer returns the port it gave the server, and that port is used for the conflict.
    busyPort = layOutServer(box, {.name = "Game"});
    // The velocity core makes this instance a proxy.
    layOutServer(box, {.name = "Proxy", .core = "velocity"});
    // The Java path points under runtimes/ in a location that is never created.
    layOutServer(box, {.name = "NoJava", .javaPath = box.file("runtimes/java-21/bin/java")});
  });
  ASSERT_TRUE(k->program->ok());
  // Someone else holds the game server's port, and the proxy's.
  k->dir.write("servers/Proxy/server.properties", "server-port=" + std::to_string(busyPort) + "\n");
  // A listening socket on the game port on any address (sin_addr left zero), so the program's port
  // check finds it taken.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(busyPort));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(holder, 1);

  // The backlog before the refusal, so it can be shown that the refused start added nothing.
  const std::string before = consoleText("Game");
  EXPECT_EQ(body(post("/api/instances/Game/start"))["error"],
            "端口 " + std::to_string(busyPort) + " 已被其他程序占用，请在设置中修改 server-port 或关闭占用程序");
  EXPECT_EQ(consoleText("Game"), before) << "nothing was launched";
  EXPECT_EQ(body(post("/api/instances/Proxy/start"))["data"], "ok") << "proxies skip the port check";
  EXPECT_EQ(body(post("/api/instances/NoJava/start"))["error"],
            "Java 运行时缺失（" + k->dir.file("runtimes/java-21/bin/java") +
                "），请勿手动删除 runtimes 目录；可删除实例后重新创建");
  // An unknown instance is refused with 400 on start.
  EXPECT_EQ(body(post("/api/instances/Nobody/start"))["error"], "实例不存在: Nobody");
  EXPECT_EQ(post("/api/instances/Nobody/start")->status, 400);
  // Releases the port and kills the proxy, then waits until it stops so nothing is left running.
  close(holder);
  post("/api/instances/Proxy/kill");
  EXPECT_TRUE(reaches("Proxy", "stopped"));
}

TEST_F(Servers, ConsoleStreamAndEncodings) {
  k = std::make_unique<Running>([](const Sandbox& box) { layOutServer(box, {}); });
  ASSERT_TRUE(k->program->ok());
  post("/api/instances/Fake/start");
  ASSERT_TRUE(reaches("Fake", "running"));

  // This connection stays open for the whole test so that the stream is read live, not replayed.
  RawConnection stream(k->program->port());
  stream.send("GET /api/instances/Fake/console HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + k->program->token() +
              "\r\n\r\n");
  // Reads until the Done line arrives or 2 s pass, which covers the response head and the backlog.
  const std::string head = stream.read(2s, "Done (0.123s)");
  EXPECT_NE(head.find("Content-Type: text/event-stream; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(head.find("Cache-Control: no-store\r\n"), std::string::npos);
  EXPECT_NE(head.find("X-Accel-Buffering: no\r\n"), std::string::npos);
  EXPECT_NE(head.find("data: \"[Kestrelix] 启动: java "), std::string::npos) << "the backlog first";

  post("/api/instances/Fake/command", R"({"cmd":"say <b>\"Tom\" & 'Jerry'</b>"})");
  const std::string said =
      "data: \"[12:00:00] [Server thread/INFO]: [Server] \\u003cb\\u003e\\\"Tom\\\" \\u0026 'Jerry'\\u003c/b\\u003e\"\n\n";
  EXPECT_NE(stream.read(5s, said).find(said), std::string::npos);

  const std::string gbkLine = "data: \"[12:00:00] [Server thread/INFO]: 你好，世界\"\n\n";
  // The "gbk" command makes the fake server print a GBK-encoded line, which must come out as UTF-8
  // under the default encoding.
  post("/api/instances/Fake/command", R"({"cmd":"gbk"})");
  EXPECT_NE(stream.read(5s, gbkLine).find(gbkLine), std::string::npos) << "auto decodes GBK";
  // The encoding is changed while the server runs and must apply from the very next line.
  ASSERT_EQ(k->client().Put("/api/instances/Fake/settings", k->tokenHeader(), R"({"consoleEncoding":"gbk"})",
                            "application/json")->status,
            200);
  post("/api/instances/Fake/command", R"({"cmd":"gbk"})");
  EXPECT_NE(stream.read(5s, gbkLine).find(gbkLine), std::string::npos) << "gbk applies to the next line";

  // Prints one line of 1,500,000 bytes followed by an "after long" line.
  post("/api/instances/Fake/command", R"({"cmd":"long 1500000"})");
  const std::string longLine = stream.read(10s, "data: \"after long\"");
  EXPECT_NE(longLine.find("data: \"after long\""), std::string::npos) << "reading goes on after a runaway line";
  // Read in pieces of 1 MiB, each shown by its beginning with a note.
  EXPECT_NE(longLine.find("data: \"" + std::string(16 << 10, 'x') + " …［此行过长，只显示开头；共 1048576 字节，完整内容见服务器日志］\""),
            std::string::npos);
  // The second piece holds the remaining 451424 bytes and gets its own note.
  EXPECT_NE(longLine.find(" …［此行过长，只显示开头；共 451424 字节"), std::string::npos);
  post("/api/instances/Fake/kill");
  // Kill ends the process by a signal, and the exit line names it.
  const std::string exited = "[Kestrelix] 服务器进程已退出（signal: killed）";
  EXPECT_NE(stream.read(10s, exited).find(exited), std::string::npos);
}

// The real waits, once: a stop the server ignores ends in a kill after 30 s;
// a crash is restarted after 10 s.
TEST_F(Servers, TheWatchdogAndTheCrashRestartWaitTheirTime) {
  k = std::make_unique<Running>([](const Sandbox& box) {
    // With this property the fake server ignores the stop command.
    layOutServer(box, {.name = "Deaf", .extraJvm = {"-Dfake.ignoreStop=true"}});
    // The server crashes on its first start and has crash restart turned on, so the restart
    // countdown begins.
    layOutServer(box, {.name = "Crashy", .extraJvm = {"-Dfake.crashOnStart=1"}, .crashRestart = true});
  });
  ASSERT_TRUE(k->program->ok());
  post("/api/instances/Deaf/start");
  ASSERT_TRUE(reaches("Deaf", "running"));
  post("/api/instances/Crashy/start");
  // Waits for the first-restart note; the time taken just after it is the reference for the 10 s
  // delay.
  ASSERT_TRUE(consoleShows("Crashy", "10s 后自动重启（第 1/3 次）..."));
  const auto crashed = std::chrono::steady_clock::now();
  // Deaf is stopped while Crashy's delay runs, so the two waits overlap.
  ASSERT_EQ(body(post("/api/instances/Deaf/stop"))["data"], "ok");
  const auto stopped = std::chrono::steady_clock::now();

  ASSERT_TRUE(waitFor([&] {
    const std::string console = consoleText("Crashy");
    // The first and last occurrences of the launch line differ only if it appears at least twice,
    // which means the server was relaunched. If it is missing, both searches return npos and
    // compare equal.
    return console.find("启动: java") != console.rfind("启动: java");
  }, 20s)) << "restarted";
  // 9 s rather than 10 s, since the reference time was taken a little after the countdown began.
  EXPECT_GT(std::chrono::steady_clock::now() - crashed, 9s) << "not before its delay";
  ASSERT_TRUE(reaches("Deaf", "stopped", 40s));
  // Likewise 29 s for the 30 s stop timeout.
  EXPECT_GT(std::chrono::steady_clock::now() - stopped, 29s) << "the server had its 30 s";
  // The timeout note must already be there, so a short limit is enough.
  EXPECT_TRUE(consoleShows("Deaf", "[Kestrelix] 停止超时，强制结束进程", 1s));
}

TEST_F(Servers, QuittingTheProgramStopsServersAndKillingItLeavesNoJava) {
  k = std::make_unique<Running>([](const Sandbox& box) {
    // The server takes a second to save on stop.
    layOutServer(box, {.name = "Graceful", .extraJvm = {"-Dfake.stopDelayMs=1000"}});
    layOutServer(box, {.name = "Slow", .extraJvm = {"-Dfake.stopDelayMs=20000"}});
    layOutServer(box, {.name = "Orphan"});
  });
  ASSERT_TRUE(k->program->ok());
  post("/api/instances/Graceful/start");
  ASSERT_TRUE(reaches("Graceful", "running"));
  // On SIGTERM the program stops each running server and exits with 0.
  k->program->signal(SIGTERM);
  EXPECT_EQ(k->program->waitExit(20s), 0);
  EXPECT_TRUE(std::filesystem::exists(k->dir.file("servers/Graceful/saved"))) << "the world was saved first";

  // A second interrupt while a server takes its time to save: out at once,
  // and the server goes with the program.
  k->start();
  ASSERT_TRUE(k->program->ok());
  // Slow was laid out with the others when k was created, so it is there after the relaunch; it
  // takes 20 s to save.
  post("/api/instances/Slow/start");
  ASSERT_TRUE(reaches("Slow", "running"));
  const int slowPid = javaPid("Slow");
  ASSERT_GT(slowPid, 0);
  k->program->signal(SIGINT);
  // Waiting for the stopping notice on stderr makes sure the second interrupt lands during
  // shutdown.
  ASSERT_TRUE(waitFor([&] { return k->program->stderrText().find("正在停止所有运行中的服务器") != std::string::npos; }));
  k->program->signal(SIGINT);
  // 130 is 128 + 2, the exit status for an interrupt, well within the 20 s the save would take.
  EXPECT_EQ(k->program->waitExit(3s), 130);
  // The pid read from the console must be gone within a second of the program exiting.
  EXPECT_TRUE(waitFor([&] { return processEnded(slowPid); }, 1s));

  k->start();
  ASSERT_TRUE(k->program->ok());
  post("/api/instances/Orphan/start");
  ASSERT_TRUE(reaches("Orphan", "running"));
  const int orphanPid = javaPid("Orphan");
  ASSERT_GT(orphanPid, 0);
  // SIGKILL gives the program no chance to run shutdown code, yet the server must still end with
  // it.
  k->program->signal(SIGKILL);
  k->program->waitExit();
  EXPECT_TRUE(waitFor([&] { return processEnded(orphanPid); }, 1s)) << "the server died with the program";
}

}  // namespace
