// Creating servers through the real program, against the fixture services:
// the fake server stands in for Mojang's server jar and the fake installer
// for Forge's, each published with its digest as the real services do.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/json.h"
#include "fixtures/build_paths.h"
#include "fixtures/fake_server.h"
#include "fixtures/published_servers.h"
#include "fixtures/upstream_server.h"
#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Parses the whole answer body; picking data or error out of the envelope is left to the caller.
Json body(const httplib::Result& res) { return Json::parse(res->body); }

// Reads the file as raw bytes; a file that cannot be opened reads as empty.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names directly in `dir`.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  // Throws when dir does not exist; only file names are kept and subdirectories are not walked.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class Creating : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback writes endpoints.json so every outside request lands on upstream.
    k = std::make_unique<Running>([this](const Sandbox& box) { box.write("endpoints.json", upstream.endpointsJSON()); });
    ASSERT_TRUE(k->program->ok());
    // Source official keeps every download on the official hosts, as the catalogue tests show.
    ASSERT_EQ(k->client().Put("/api/config", k->tokenHeader(), R"({"source":"official"})", "application/json")->status,
              200);
    // The version manifest is published once here; each test then adds its own versions and
    // builds.
    servers.publishManifest();
  }

  httplib::Result create(const Json& request) {
    return k->client().Post("/api/instances", k->tokenHeader(), request.dump(), "application/json");
  }

  // The task's snapshot now.
  Json taskSnapshot(const std::string& id) {
    return body(k->client().Get("/api/tasks/" + id, k->tokenHeader()))["data"];
  }

  // Follows the task to its end; its last snapshot.
  Json waitForEnd(const std::string& id) {
    // waitFor polls for up to 60 s; on a timeout the failure is recorded and the last snapshot,
    // still not ended, is returned.
    Json task;
    EXPECT_TRUE(waitFor(
        [&] {
          task = taskSnapshot(id);
          return task.value("ended", false);
        },
        60s));
    return task;
  }

  // Creates and follows the task to its end; its last snapshot.
  Json createAndWait(const Json& request) {
    const Json answer = body(create(request));
    // A refused creation has no taskId; this records the failure together with the whole answer.
    EXPECT_TRUE(answer["data"].contains("taskId")) << answer.dump();
    return waitForEnd(answer["data"].value("taskId", ""));
  }

  // null when no listed instance has that name, which the tests read as "no instance".
  Json summary(const std::string& name) {
    const Json list = body(k->client().Get("/api/instances", k->tokenHeader()));
    for (const auto& s : list["data"])
      if (s["name"] == name) return s;
    return nullptr;
  }

  // Starts the instance on a free port and waits for it to run, then stops it.
  void startsAndRuns(const std::string& name) {
    // Setting server-port keeps the started server off the default 25565 written at creation.
    const Json port = {{"pairs", {{{"key", "server-port"}, {"value", std::to_string(freePort())}}}}};
    ASSERT_EQ(k->client().Put("/api/instances/" + name + "/properties", k->tokenHeader(), port.dump(),
                              "application/json")->status, 200);
    const auto post = [&](const std::string& what) {
      return k->client().Post("/api/instances/" + name + "/" + what, k->tokenHeader(), "{}", "application/json");
    };
    // start answers "ok" at once; running and then stopped are awaited through the summary list,
    // up to 30 s each.
    const Json started = body(post("start"));
    ASSERT_EQ(started["data"], "ok") << started.dump();
    EXPECT_TRUE(waitFor([&] { return summary(name)["status"] == "running"; }, 30s));
    post("stop");
    EXPECT_TRUE(waitFor([&] { return summary(name)["status"] == "stopped"; }, 30s));
  }

  UpstreamServer upstream;
  // servers is built on upstream, so upstream is declared first; k is declared last and so
  // destroyed first.
  PublishedServers servers{upstream, kFakeServerJar, kFakeInstallerJar};
  std::unique_ptr<Running> k;
};

TEST_F(Creating, AVanillaServerFromRequestToRunning) {
  // The failure test passes false here and gets a SHA-1 mismatch instead.
  servers.publishVersion("1.20.4");
  const Json task = createAndWait({{"name", "My Server 1.20"}, {"core", "vanilla"}, {"mc", "1.20.4"},
                                   {"eula", true}, {"port", 0}, {"onlineMode", false}, {"motd", "你好 <b>"}});
  ASSERT_EQ(task.value("error", ""), "");
  EXPECT_EQ(task["result"], "My Server 1.20");
  EXPECT_EQ(task["title"], "创建实例 My Server 1.20（vanilla 1.20.4）");
  // Every step must have finished as done, none skipped or failed.
  for (const auto& step : task["steps"]) EXPECT_EQ(step["status"], "done") << step["name"];
  const std::string log = task["log"].dump();
  for (const char* line : {"MC 1.20.4 需要 Java 17（来自官方元数据）", "Java 就绪: ", "该核心无需安装步骤，跳过", "实例创建完成 ✔"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  const std::string dir = k->dir.file("servers/My-Server-1-20");
  EXPECT_EQ(entries(dir), (std::set<std::string>{"eula.txt", "instance.json", "run.bat", "run.sh", "server.jar",
                                                 "server.properties"}));
  EXPECT_EQ(fileText(dir + "/eula.txt"),
            "# 用户已在 Kestrelix 中确认同意 Minecraft EULA (https://aka.ms/MinecraftEULA)\neula=true\n");
  const std::string props = fileText(dir + "/server.properties");
  for (const char* line : {"server-port=25565", "online-mode=false", "allow-flight=false",
                           "enforce-secure-profile=false", "motd=\\u4f60\\u597d <b>"})
    EXPECT_NE(props.find(line), std::string::npos) << line << " in " << props;
  const Json settings = Json::parse(fileText(dir + "/instance.json"));
  // 1.20.4 is expected to need Java 17 with a 2048/1024 MB heap, launched straight from
  // server.jar.
  EXPECT_EQ(settings["launchTarget"], "jar:server.jar");
  EXPECT_EQ(settings["xmxMb"], 2048);
  EXPECT_EQ(settings["xmsMb"], 1024);
  EXPECT_EQ(settings["javaMajor"], 17);

  startsAndRuns("My Server 1.20");
}

// Each failure leaves no directory and no instance, and frees the name at once.
TEST_F(Creating, AFailedCreationLeavesNothingAndFreesTheName) {
  servers.publishVersion("1.20.4", false);
  servers.publishFillBuild("paper", "1.20.4", 499);
  // Paper's v3 API is down, so the paper case fails with a 503 while the vanilla case fails on its
  // digest; both fail at step index 2.
  upstream.setDown("/paperApi/v3");
  const struct {
    Json request;
    size_t failedStep;
    const char* error;
  } cases[] = {
      {{{"name", "Broken"}, {"core", "vanilla"}, {"mc", "1.20.4"}, {"eula", true}}, 2, "SHA-1 校验失败"},
      {{{"name", "Offline"}, {"core", "paper"}, {"mc", "1.20.4"}, {"build", "499"}, {"eula", true}}, 2, "503"},
  };
  for (const auto& c : cases) {
    const std::string name = c.request["name"];
    const Json task = createAndWait(c.request);
    EXPECT_NE(task.value("error", "").find(c.error), std::string::npos) << task.dump();
    EXPECT_EQ(task["steps"][c.failedStep]["status"], "error") << name;
    // The failed creation leaves neither a directory nor a listed instance.
    EXPECT_FALSE(fs::exists(k->dir.file("servers/" + name))) << name;
    EXPECT_TRUE(summary(name).is_null()) << name;
    // This second create starts a new task that nobody waits for.
    EXPECT_TRUE(body(create(c.request))["data"].contains("taskId")) << name << ": the name is free again at once";
  }
}

// While a creation runs its name is taken; an installer failing every run
// ends it, and then the name is free.
TEST_F(Creating, AnInstallerThatAlwaysFailsEndsTheCreation) {
  servers.publishVersion("1.20.1");
  // A "-fail3" build is expected to fail every run, whereas "-fail2" below succeeds on the third;
  // failed runs are logged as retries 2 and 3.
  servers.publishForge("1.20.1", "47.9.9-fail3");
  const Json request = {{"name", "Flaky"}, {"core", "forge"}, {"mc", "1.20.1"}, {"build", "47.9.9-fail3"}, {"eula", true}};
  const Json first = body(create(request));
  ASSERT_TRUE(first["data"].contains("taskId")) << first.dump();
  // Its installer's two retry waits alone outlast this second request.
  EXPECT_EQ(body(create(request))["error"], "「Flaky」正在创建中，请稍候");

  const Json task = waitForEnd(first["data"]["taskId"]);
  // The error must start with this prefix, and the installer is step index 3.
  EXPECT_EQ(task.value("error", "").rfind("安装器多次运行失败: 安装器退出异常", 0), 0) << task.dump();
  EXPECT_EQ(task["steps"][3]["status"], "error");
  EXPECT_FALSE(fs::exists(k->dir.file("servers/Flaky")));
  EXPECT_TRUE(summary("Flaky").is_null());
  // The name is reused at once, even with another core.
  EXPECT_TRUE(body(create({{"name", "Flaky"}, {"core", "vanilla"}, {"mc", "1.20.1"}, {"eula", true}}))["data"]
                  .contains("taskId"));
}

TEST_F(Creating, RefusalsComeBackAtOnce) {
  // An unaccepted EULA is refused with a message; a name that is not a string is a plain 400.
  const Json answer = body(create({{"name", "x"}, {"core", "paper"}, {"mc", "1.20.4"}, {"eula", false}}));
  EXPECT_EQ(answer["error"], "需要同意 Minecraft EULA 才能开服");
  EXPECT_EQ(create({{"name", 5}})->status, 400);

  // Mohist and Banner cannot live under a path with other than ASCII letters.
  const std::string root = k->dir.file("服务器");
  const Json mohist = body(create({{"name", "Hybrid"}, {"core", "mohist"}, {"mc", "1.20.1"}, {"eula", true},
                                   {"root", root}}));
  // The error quotes the full path the instance would get, root plus "/Hybrid".
  EXPECT_EQ(mohist["error"], "Mohist/Banner 与非英文路径不兼容，请把存放目录设为纯英文路径（当前将创建于：" + root +
                                 "/Hybrid）");
  EXPECT_TRUE(summary("Hybrid").is_null());
  // The same request under the default root is accepted, so the refusal kept no claim on the name.
  EXPECT_TRUE(body(create({{"name", "Hybrid"}, {"core", "mohist"}, {"mc", "1.20.1"}, {"eula", true}}))["data"]
                  .contains("taskId"))
      << "the name was not kept";
}

// A quit ends the installer with the program and removes the half-made directory.
TEST_F(Creating, QuittingDuringAnInstallationLeavesNoInstallerAndNoDirectory) {
  servers.publishVersion("1.20.1");
  servers.publishForge("1.20.1", "47.9.9-hang");
  const Json answer =
      body(create({{"name", "Hanging"}, {"core", "forge"}, {"mc", "1.20.1"}, {"build", "47.9.9-hang"}, {"eula", true}}));
  const std::string task = answer["data"].value("taskId", "");
  // Log lines holding "(pid N)" give the installer's pid; the last such line wins.
  int installerPid = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        const Json log = taskSnapshot(task)["log"];
        for (const auto& line : log) {
          const std::string text = line;
          // at + 5 skips "(pid ", and stoi stops at the first non-digit, so "(pid 4242)" gives
          // 4242.
          if (const size_t at = text.find("(pid "); at != std::string::npos) installerPid = std::stoi(text.substr(at + 5));
        }
        // Waiting for "Downloading libraries" as well means the installer is mid-run when the quit
        // comes.
        return installerPid > 0 && log.dump().find("Downloading libraries") != std::string::npos;
      },
      30s));
  ASSERT_TRUE(fs::exists(k->dir.file("servers/Hanging")));

  // The program must exit 0, the installer must be gone within 2 s, and the half-made directory
  // removed.
  k->program->signal(SIGTERM);
  EXPECT_EQ(k->program->waitExit(), 0);
  EXPECT_TRUE(waitFor([&] { return processEnded(installerPid); }, 2s)) << "the installer ended with the program";
  EXPECT_FALSE(fs::exists(k->dir.file("servers/Hanging")));
}

struct CoreCase {
  // Names the test and is what PrintTo shows.
  const char* label;
  std::function<void(PublishedServers&)> publish;
  Json request;
  std::set<std::string> files;  // directly in the instance directory
  const char* launchTarget;
  const char* build;  // as saved
  std::string alsoPlaced = {};  // a file further down that must be there
};

// gtest calls PrintTo to show a parameter, so a failure shows the label rather than raw bytes.
void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.label; }

// Inherits Creating's SetUp, so each parameter gets a fresh program and upstream.
class CreatingEachCore : public Creating, public ::testing::WithParamInterface<CoreCase> {};

// From request to a running server; the directory holds exactly the files of its core.
TEST_P(CreatingEachCore, FromRequestToRunning) {
  const CoreCase& c = GetParam();
  c.publish(servers);
  const std::string name = c.request["name"];
  const Json task = createAndWait(c.request);
  ASSERT_EQ(task.value("error", ""), "") << task["log"].dump(1);
  const std::string dir = k->dir.file("servers/" + name);
  // Set equality: one extra or missing file fails the case.
  EXPECT_EQ(entries(dir), c.files);
  if (!c.alsoPlaced.empty()) {
    EXPECT_TRUE(fs::exists(dir + "/" + c.alsoPlaced)) << c.alsoPlaced;
  }
  const Json settings = Json::parse(fileText(dir + "/instance.json"));
  EXPECT_EQ(settings["launchTarget"], c.launchTarget);
  EXPECT_EQ(settings["build"], c.build);
  EXPECT_FALSE(summary(name).is_null());
  startsAndRuns(name);
}

// Files each game core writes besides its own; server.jar is absent because the neoforge case has
// none.
const std::set<std::string> kGameFiles = {"eula.txt", "instance.json", "run.bat", "run.sh", "server.properties"};

// For example gameFilesAnd({"server.jar"}) gives the five game files plus server.jar, six names.
std::set<std::string> gameFilesAnd(std::initializer_list<std::string> more) {
  std::set<std::string> files = kGameFiles;
  files.insert(more);
  return files;
}

// The label also ends each test's name, as in Cores/CreatingEachCore.FromRequestToRunning/paper.
INSTANTIATE_TEST_SUITE_P(
    Cores, CreatingEachCore,
    ::testing::Values(
        CoreCase{"paper",
                 [](PublishedServers& p) {
                   p.publishVersion("1.20.4");
                   // Build 499 is the one the request names, so "499" is saved as the build.
                   p.publishFillBuild("paper", "1.20.4", 499);
                 },
                 {{"name", "Plugins"}, {"core", "paper"}, {"mc", "1.20.4"}, {"build", "499"}, {"eula", true}},
                 gameFilesAnd({"server.jar"}),
                 "jar:server.jar",
                 "499"},
        // A proxy: no EULA, no server.properties, the latest build.
        CoreCase{"waterfall",
                 [](PublishedServers& p) { p.publishFillBuild("waterfall", "1.21", 596); },
                 {{"name", "Proxy"}, {"core", "waterfall"}, {"mc", "1.21"}},
                 {"instance.json", "run.bat", "run.sh", "server.jar"},
                 "jar:server.jar",
                 ""},
        // The recommended loader, with the vanilla jar the launcher is told about.
        CoreCase{"fabric",
                 [](PublishedServers& p) {
                   p.publishVersion("1.19.3");
                   // Loader 0.14.12 and launcher 0.11.1 give the launcher jar its name; the
                   // request names no build, so the recommended 0.14.12 is saved.
                   p.publishFabricLauncher("1.19.3", "0.14.12", "0.11.1");
                 },
                 {{"name", "Fabric"}, {"core", "fabric"}, {"mc", "1.19.3"}, {"eula", true}},
                 gameFilesAnd({"fabric-server-launcher.properties",
                               "fabric-server-mc.1.19.3-loader.0.14.12-launcher.0.11.1.jar", "server.jar"}),
                 "jar:fabric-server-mc.1.19.3-loader.0.14.12-launcher.0.11.1.jar",
                 "0.14.12"},
        CoreCase{"neoforge",
                 [](PublishedServers& p) {
                   p.publishVersion("1.21.1");
                   // NeoForge leaves no server.jar: launching goes through unix_args.txt, and the
                   // vanilla jar sits under libraries.
                   p.publishNeoForge("21.1.225");
                 },
                 {{"name", "Neo"}, {"core", "neoforge"}, {"mc", "1.21.1"}, {"build", "21.1.225"}, {"eula", true}},
                 gameFilesAnd({"libraries", "user_jvm_args.txt"}),
                 "args:libraries/net/neoforged/neoforge/21.1.225/unix_args.txt",
                 "21.1.225",
                 "libraries/net/minecraft/server/1.21.1/server-1.21.1.jar"}),
    [](const auto& info) { return std::string(info.param.label); });

// A modern Forge installer that fails twice: two retries, then the argument
// files it wrote become the launch target.
TEST_F(Creating, AForgeServerThroughItsInstaller) {
  servers.publishVersion("1.20.1");
  servers.publishForge("1.20.1", "47.9.9-fail2");
  const Json task =
      createAndWait({{"name", "Modded"}, {"core", "forge"}, {"mc", "1.20.1"}, {"build", "47.9.9-fail2"}, {"eula", true}});
  // Two failed runs are retried and the third succeeds, so the creation ends without error.
  ASSERT_EQ(task.value("error", ""), "") << task["log"].dump(1);
  const std::string log = task["log"].dump();
  for (const char* line : {"安装器第 2 次重试", "安装器第 3 次重试", "[安装器] The server installed successfully",
                           "启动目标: args:libraries/net/minecraftforge/forge/1.20.1-47.9.9-fail2/unix_args.txt"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // With official sources the installer is never given a mirror.
  EXPECT_EQ(log.find("--mirror"), std::string::npos) << "official sources: no mirror";
  const std::string dir = k->dir.file("servers/Modded");
  EXPECT_FALSE(fs::exists(dir + "/forge-1.20.1-47.9.9-fail2-installer.jar")) << "the installer is removed";
  EXPECT_FALSE(fs::exists(dir + "/minecraft_server.1.20.1.jar")) << "only older versions get the vanilla jar";
  startsAndRuns("Modded");
}

TEST_F(Creating, AnOldForgeServerGetsTheVanillaJarAndItsOwnJar) {
  servers.publishVersion("1.16.5");
  servers.publishForge("1.16.5", "36.9.9");
  // 1.16.5 keeps the vanilla jar beside Forge's own jar, which is launched directly rather than
  // through an argument file.
  const Json task =
      createAndWait({{"name", "Old"}, {"core", "forge"}, {"mc", "1.16.5"}, {"build", "36.9.9"}, {"eula", true}});
  ASSERT_EQ(task.value("error", ""), "") << task["log"].dump(1);
  const std::string dir = k->dir.file("servers/Old");
  EXPECT_TRUE(fs::exists(dir + "/minecraft_server.1.16.5.jar"));
  EXPECT_EQ(Json::parse(fileText(dir + "/instance.json"))["launchTarget"], "jar:forge-1.16.5-36.9.9.jar");
}

}  // namespace
