// Creating servers through the real program, against the fixture services:
// the fake server stands in for Mojang's server jar and the fake installer
// for Forge's, each published with its digest as the real services do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/json.h"
#include "crypto/digest.h"
#include "fixtures/fake_server.h"
#include "fixtures/upstream_server.h"
#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

Json body(const httplib::Result& res) { return Json::parse(res->body); }

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string sha1Of(const std::string& path) {
  crypto::Digest digest(crypto::DigestKind::SHA1);
  digest.update(fileText(path));
  return digest.hexFinal();
}

// The names directly in `dir`.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class Creating : public ::testing::Test {
 protected:
  void SetUp() override {
    k = std::make_unique<Running>([this](const Sandbox& box) { box.write("endpoints.json", upstream.endpointsJSON()); });
    ASSERT_TRUE(k->program->ok());
    ASSERT_EQ(k->client().Put("/api/config", k->tokenHeader(), R"({"source":"official"})", "application/json")->status,
              200);
    publishManifest();
  }

  // The recorded manifest, with 1.19 (which it lacks) where the real one has it.
  void publishManifest() {
    Json manifest = Json::parse(readRecorded("mojang/mc/game/version_manifest_v2.json"));
    auto& versions = manifest["versions"];
    const auto older = std::find_if(versions.begin(), versions.end(), [](const Json& v) { return v["id"] == "1.18.2"; });
    versions.insert(older, Json{{"id", "1.19"}, {"type", "release"},
                                {"url", "https://piston-meta.mojang.com/v1/packages/0/1.19.json"},
                                {"releaseTime", "2022-06-07T09:42:18+00:00"}});
    files.write("manifest.json", manifest.dump());
    upstream.alias("/mojangMeta/mc/game/version_manifest_v2.json", files.file("manifest.json"));
  }

  // Publishes version `mc` with the fake server as its server jar (or a
  // digest that does not match it) and Java 17.
  void publishVersion(const std::string& mc, bool rightDigest = true) {
    const std::string manifest = readRecorded("mojang/mc/game/version_manifest_v2.json");
    const Json versions = Json::parse(manifest)["versions"];
    std::string url;
    for (const auto& v : versions)
      if (v["id"] == mc) url = v["url"];
    ASSERT_FALSE(url.empty()) << mc;
    const std::string sha1 = rightDigest ? sha1Of(KSX_FAKE_SERVER_JAR) : std::string(40, '0');
    const std::string jarPath = "/mojangData/v1/objects/" + sha1 + "/server.jar";
    const Json doc = {{"id", mc},
                      {"javaVersion", {{"majorVersion", 17}}},
                      {"downloads", {{"server", {{"url", upstream.base("mojangData") + jarPath.substr(11)}, {"sha1", sha1}}}}}};
    files.write("version-" + mc + ".json", doc.dump());
    upstream.alias("/mojangMeta" + url.substr(url.find("/v1/packages/")), files.file("version-" + mc + ".json"));
    upstream.alias(jarPath, KSX_FAKE_SERVER_JAR);
  }

  // Publishes the fake installer as Forge build `build` of `mc` on the maven, with its SHA-1.
  void publishForge(const std::string& mc, const std::string& build) {
    const std::string path = "/forgeMaven/net/minecraftforge/forge/" + mc + "-" + build + "/forge-" + mc + "-" + build +
                             "-installer.jar";
    files.write("installer.sha1", sha1Of(KSX_FAKE_INSTALLER_JAR));
    upstream.alias(path, KSX_FAKE_INSTALLER_JAR);
    upstream.alias(path + ".sha1", files.file("installer.sha1"));
  }

  httplib::Result create(const Json& request) {
    return k->client().Post("/api/instances", k->tokenHeader(), request.dump(), "application/json");
  }

  // Creates and follows the task to its end; its last snapshot.
  Json createAndWait(const Json& request) {
    const Json answer = body(create(request));
    EXPECT_TRUE(answer["data"].contains("taskId")) << answer.dump();
    const std::string id = answer["data"].value("taskId", "");
    Json task;
    EXPECT_TRUE(waitFor(
        [&] {
          task = body(k->client().Get("/api/tasks/" + id, k->tokenHeader()))["data"];
          return task.value("ended", false);
        },
        60s));
    return task;
  }

  Json summary(const std::string& name) {
    const Json list = body(k->client().Get("/api/instances", k->tokenHeader()));
    for (const auto& s : list["data"])
      if (s["name"] == name) return s;
    return nullptr;
  }

  // Starts the instance on a free port and waits for it to run, then stops it.
  void startsAndRuns(const std::string& name) {
    const Json port = {{"pairs", {{{"key", "server-port"}, {"value", std::to_string(freePort())}}}}};
    ASSERT_EQ(k->client().Put("/api/instances/" + name + "/properties", k->tokenHeader(), port.dump(),
                              "application/json")->status, 200);
    const auto post = [&](const std::string& what) {
      return k->client().Post("/api/instances/" + name + "/" + what, k->tokenHeader(), "{}", "application/json");
    };
    const Json started = body(post("start"));
    ASSERT_EQ(started["data"], "ok") << started.dump();
    EXPECT_TRUE(waitFor([&] { return summary(name)["status"] == "running"; }, 30s));
    post("stop");
    EXPECT_TRUE(waitFor([&] { return summary(name)["status"] == "stopped"; }, 30s));
  }

  UpstreamServer upstream;
  Sandbox files;  // what the fixture services publish
  std::unique_ptr<Running> k;
};

TEST_F(Creating, AVanillaServerFromRequestToRunning) {
  publishVersion("1.20.4");
  const Json task = createAndWait({{"name", "My Server 1.20"}, {"core", "vanilla"}, {"mc", "1.20.4"},
                                   {"eula", true}, {"port", 0}, {"onlineMode", false}, {"motd", "你好 <b>"}});
  ASSERT_EQ(task.value("error", ""), "");
  EXPECT_EQ(task["result"], "My Server 1.20");
  EXPECT_EQ(task["title"], "创建实例 My Server 1.20（vanilla 1.20.4）");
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
  EXPECT_EQ(settings["launchTarget"], "jar:server.jar");
  EXPECT_EQ(settings["xmxMb"], 2048);
  EXPECT_EQ(settings["xmsMb"], 1024);
  EXPECT_EQ(settings["javaMajor"], 17);

  startsAndRuns("My Server 1.20");
}

TEST_F(Creating, AFailedCreationLeavesNothingAndFreesTheName) {
  publishVersion("1.20.4", false);
  const Json task = createAndWait({{"name", "Broken"}, {"core", "vanilla"}, {"mc", "1.20.4"}, {"eula", true}});
  EXPECT_NE(task.value("error", "").find("SHA-1 校验失败"), std::string::npos) << task.dump();
  EXPECT_EQ(task["steps"][2]["status"], "error");
  EXPECT_FALSE(fs::exists(k->dir.file("servers/Broken")));
  EXPECT_TRUE(summary("Broken").is_null());
  EXPECT_TRUE(body(create({{"name", "Broken"}, {"core", "vanilla"}, {"mc", "1.20.4"}, {"eula", true}}))["data"]
                  .contains("taskId"))
      << "the name is free again at once";
}

TEST_F(Creating, RefusalsComeBackAtOnce) {
  const Json answer = body(create({{"name", "x"}, {"core", "paper"}, {"mc", "1.20.4"}, {"eula", false}}));
  EXPECT_EQ(answer["error"], "需要同意 Minecraft EULA 才能开服");
  EXPECT_EQ(create({{"name", 5}})->status, 400);
}

// A modern Forge installer that fails twice: two retries, then the argument
// files it wrote become the launch target.
TEST_F(Creating, AForgeServerThroughItsInstaller) {
  publishVersion("1.20.1");
  publishForge("1.20.1", "47.9.9-fail2");
  const Json task =
      createAndWait({{"name", "Modded"}, {"core", "forge"}, {"mc", "1.20.1"}, {"build", "47.9.9-fail2"}, {"eula", true}});
  ASSERT_EQ(task.value("error", ""), "") << task["log"].dump(1);
  const std::string log = task["log"].dump();
  for (const char* line : {"安装器第 2 次重试", "安装器第 3 次重试", "[安装器] The server installed successfully",
                           "启动目标: args:libraries/net/minecraftforge/forge/1.20.1-47.9.9-fail2/unix_args.txt"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("--mirror"), std::string::npos) << "official sources: no mirror";
  const std::string dir = k->dir.file("servers/Modded");
  EXPECT_FALSE(fs::exists(dir + "/forge-1.20.1-47.9.9-fail2-installer.jar")) << "the installer is removed";
  EXPECT_FALSE(fs::exists(dir + "/minecraft_server.1.20.1.jar")) << "only older versions get the vanilla jar";
  startsAndRuns("Modded");
}

TEST_F(Creating, AnOldForgeServerGetsTheVanillaJarAndItsOwnJar) {
  publishVersion("1.16.5");
  publishForge("1.16.5", "36.9.9");
  const Json task =
      createAndWait({{"name", "Old"}, {"core", "forge"}, {"mc", "1.16.5"}, {"build", "36.9.9"}, {"eula", true}});
  ASSERT_EQ(task.value("error", ""), "") << task["log"].dump(1);
  const std::string dir = k->dir.file("servers/Old");
  EXPECT_TRUE(fs::exists(dir + "/minecraft_server.1.16.5.jar"));
  EXPECT_EQ(Json::parse(fileText(dir + "/instance.json"))["launchTarget"], "jar:forge-1.16.5-36.9.9.jar");
}

}  // namespace
