// The catalogue endpoints of the real program, with every outside service
// pointed at the fixture server through endpoints.json.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "base/json.h"
#include "fixtures/build_paths.h"
#include "fixtures/program.h"
#include "fixtures/sandbox.h"
#include "fixtures/upstream_server.h"

using testing_support::kKestrelixBinary;
using testing_support::Program;
using testing_support::readRecorded;

namespace {

// Status 0 with a null body means no answer arrived at all.
struct Answer {
  int status = 0;
  Json body;
};

class CatalogueAPI : public ::testing::Test {
 protected:
  // Starts the program; `source` goes into config.json when given.
  void start(const std::string& source = "") {
    // Written on every start so the program's outside requests reach upstream; "-port 0" leaves
    // the choice of port to the program, which client() then uses.
    box.write("endpoints.json", upstream.endpointsJSON());
    // source is pasted into the JSON unescaped, so it must hold no quote or backslash.
    if (!source.empty()) box.write("config.json", R"({"source":")" + source + R"("})");
    program = std::make_unique<Program>(kKestrelixBinary, box.path(), std::vector<std::string>{"-nogui", "-port", "0"});
    ASSERT_TRUE(program->ok()) << program->stderrText();
  }

  // Every request carries the program's token in X-Token; with no answer the result is the empty
  // Answer.
  Answer get(const std::string& target) {
    auto client = program->client();
    auto res = client.Get(target.c_str(), httplib::Headers{{"X-Token", program->token()}});
    if (!res) return {};
    return {res->status, Json::parse(res->body)};
  }

  // The status of the settings change, or 0 when no answer came back.
  int putSource(const std::string& source) {
    auto client = program->client();
    auto res = client.Put("/api/config", httplib::Headers{{"X-Token", program->token()}},
                          R"({"source":")" + source + R"("})", "application/json");
    return res ? res->status : 0;
  }

  // The error text of a failed answer, checked to be in the envelope.
  std::string errorOf(const Answer& a) {
    // A missing error field gives "", which then fails the caller's comparison.
    EXPECT_EQ(a.body["ok"], false);
    return a.body.value("error", "");
  }

  // Members are destroyed in reverse order, so program goes first, before the sandbox and the
  // upstream server.
  testing_support::UpstreamServer upstream;
  testing_support::Sandbox box;
  std::unique_ptr<Program> program;
};

}  // namespace

TEST_F(CatalogueAPI, CoresInTableOrder) {
  start();
  auto a = get("/api/cores");
  ASSERT_EQ(a.status, 200);
  // The whole envelope is compared, so the order, every field and any extra entry matter.
  EXPECT_EQ(a.body, Json::parse(R"({"ok":true,"data":[
    {"id":"vanilla","name":"Vanilla 原版","tag":"纯净","desc":"Mojang 官方服务端，原汁原味","kind":"game"},
    {"id":"paper","name":"Paper","tag":"插件","desc":"最流行的高性能插件服务端","kind":"game"},
    {"id":"purpur","name":"Purpur","tag":"插件+","desc":"Paper 分支，更多可调项与特性","kind":"game"},
    {"id":"leaves","name":"Leaves","tag":"插件·仿原版","desc":"Paper 分支，修复原版特性（刷铁轨等），国人维护","kind":"game"},
    {"id":"folia","name":"Folia","tag":"插件·多线程","desc":"Paper 官方多线程分支，适合大量玩家分散场景","kind":"game"},
    {"id":"fabric","name":"Fabric","tag":"模组·轻量","desc":"轻量模组加载器，启动快、更新快","kind":"game"},
    {"id":"neoforge","name":"NeoForge","tag":"模组·主流","desc":"1.20.2+ 模组生态主流（Forge 的社区继任者）","kind":"game"},
    {"id":"forge","name":"Forge","tag":"模组·经典","desc":"经典模组加载器，适合 1.20.1 及更早的整合包","kind":"game"},
    {"id":"mohist","name":"Mohist","tag":"混合·Forge+插件","desc":"Forge 模组与 Bukkit 插件共存，整合包服首选之一","kind":"hybrid"},
    {"id":"banner","name":"Banner","tag":"混合·Fabric+插件","desc":"Mohist 团队出品，Fabric 模组与 Bukkit 插件共存","kind":"hybrid"},
    {"id":"velocity","name":"Velocity","tag":"代理·主流","desc":"PaperMC 出品的现代群组代理端，搭配多后端服使用","kind":"proxy"},
    {"id":"waterfall","name":"Waterfall","tag":"代理·经典","desc":"BungeeCord 分支（已停更但仍可用），老群组服兼容","kind":"proxy"}]})"));
}

TEST_F(CatalogueAPI, ListsAndTheirRefusals) {
  start();
  // For a 200 case want is the whole data array; otherwise it is the error text.
  const struct {
    const char* target;
    int status;
    const char* want;  // the whole data, or the error text
  } cases[] = {
      {"/api/mcversions?core=velocity", 200,
       R"([{"id":"3.4.0-SNAPSHOT","type":"release","latest":false},{"id":"3.3.0-SNAPSHOT","type":"release","latest":false},
           {"id":"3.1.1","type":"release","latest":false},{"id":"1.1.9","type":"release","latest":false}])"},
      {"/api/mcversions?core=purpur&snapshots=1", 200,
       R"([{"id":"26.2","type":"release","latest":true},{"id":"26.1.2","type":"release","latest":false},
           {"id":"1.21.4","type":"release","latest":false},{"id":"1.21.1","type":"release","latest":false},
           {"id":"1.20.4","type":"release","latest":false},{"id":"1.16.5","type":"release","latest":false},
           {"id":"1.12.2","type":"release","latest":false}])"},
      {"/api/builds?core=paper&mc=1.21.8", 200,
       R"([{"id":"60","label":"STABLE","recommended":true},{"id":"59","label":"STABLE"},{"id":"58","label":"STABLE"}])"},
      {"/api/builds?core=fabric&mc=1.19.3", 200, R"([{"id":"0.14.12","recommended":true},{"id":"0.14.11"}])"},
      {"/api/builds?core=vanilla&mc=1.21.4", 200, "[]"},
      {"/api/mcversions", 400, "未知核心: "},
      {"/api/mcversions?core=bukkit", 400, "未知核心: bukkit"},
      {"/api/builds?core=vanilla", 400, "参数缺失"},
      {"/api/builds?core=bukkit&mc=1.21", 400, "参数缺失"},
      {"/api/builds?core=paper&mc=..%2F..%2Fv2", 400, "参数缺失"},
      {"/api/builds?core=leaves&mc=1.20.6", 502, "MC 1.20.6 暂无 Leaves 构建"},
  };
  // The cases show that a missing core names an empty core, that builds needs both core and mc,
  // that an unknown core or an mc holding an encoded ../ both count as missing parameters, and
  // that a version with no builds is a 502.
  for (const auto& c : cases) {
    auto a = get(c.target);
    ASSERT_EQ(a.status, c.status) << c.target << " " << a.body.dump();
    // The answer must be exactly ok plus data, with no extra keys.
    if (c.status == 200) {
      EXPECT_EQ(a.body, (Json{{"ok", true}, {"data", Json::parse(c.want)}})) << c.target;
    } else {
      EXPECT_EQ(errorOf(a), c.want) << c.target;
    }
  }
}

TEST_F(CatalogueAPI, VanillaListWithAndWithoutSnapshots) {
  start();
  // Neither "true" nor "0" switches snapshots on: all three give the same 23 releases, while "1"
  // below gives 32, nine more entries with a snapshot now latest.
  for (const char* query : {"", "&snapshots=true", "&snapshots=0"}) {
    auto a = get(std::string("/api/mcversions?core=vanilla") + query);
    ASSERT_EQ(a.status, 200);
    const Json& data = a.body["data"];
    ASSERT_EQ(data.size(), 23u) << query;
    EXPECT_EQ(data.front(), (Json{{"id", "26.2"}, {"type", "release"}, {"latest", true}}));
    EXPECT_EQ(data.back()["id"], "1.12.2");
  }
  auto all = get("/api/mcversions?core=vanilla&snapshots=1");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body["data"].size(), 32u);
  EXPECT_EQ(all.body["data"].front(), (Json{{"id", "26.3-snapshot-9"}, {"type", "snapshot"}, {"latest", true}}));
  // One manifest fetch serves every list.
  ASSERT_EQ(get("/api/mcversions?core=forge").status, 200);
  // The sum over both manifest hosts is 1 whichever host was asked, so the four vanilla lists and
  // the forge list shared that one fetch.
  EXPECT_EQ(upstream.hits("/bmclapi/mc/game/version_manifest_v2.json") +
                upstream.hits("/mojangMeta/mc/game/version_manifest_v2.json"),
            1);
}

TEST_F(CatalogueAPI, SourceDownAnswers502) {
  // Marked down before start, so even the first request fails.
  upstream.setDown("/paperApi");
  start();
  auto a = get("/api/mcversions?core=paper");
  ASSERT_EQ(a.status, 502);
  EXPECT_TRUE(errorOf(a).starts_with("获取 paper 版本列表失败: ")) << errorOf(a);
  auto b = get("/api/builds?core=waterfall&mc=1.21");
  ASSERT_EQ(b.status, 502);
  EXPECT_TRUE(errorOf(b).starts_with("获取 waterfall 构建列表失败: ")) << errorOf(b);
}

TEST_F(CatalogueAPI, ManifestDownUsesTheCachedCopy) {
  upstream.setDown("/mojangMeta");
  upstream.setDown("/bmclapi");
  // A manifest saved in the cache is used when both hosts are down; the expected latest, 1.21.4,
  // comes from that copy.
  box.write("cache/version_manifest_v2.json", readRecorded("mojang/variants/version_manifest_v2.2025-03-05.json"));
  start();
  auto a = get("/api/mcversions?core=vanilla");
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["data"].front(), (Json{{"id", "1.21.4"}, {"type", "release"}, {"latest", true}}));
}

TEST_F(CatalogueAPI, ManifestDownWithoutCopy) {
  upstream.setDown("/mojangMeta");
  upstream.setDown("/bmclapi");
  start();
  auto a = get("/api/mcversions?core=vanilla");
  ASSERT_EQ(a.status, 502);
  EXPECT_TRUE(errorOf(a).starts_with("获取 Minecraft 版本清单失败: ")) << errorOf(a);
  // Proxy lists do not depend on the manifest: nothing is marked latest.
  auto proxy = get("/api/mcversions?core=waterfall");
  ASSERT_EQ(proxy.status, 200);
  // The proxy list still has its three versions.
  EXPECT_EQ(proxy.body["data"].size(), 3u);
  for (const auto& v : proxy.body["data"]) EXPECT_EQ(v["latest"], false);
}

TEST_F(CatalogueAPI, OfficialSourceNeverAsksTheMirror) {
  // With source official, every list must be served without a single mirror request.
  start("official");
  for (const char* target : {"/api/mcversions?core=vanilla", "/api/mcversions?core=fabric",
                             "/api/mcversions?core=forge", "/api/builds?core=forge&mc=1.20.1",
                             "/api/builds?core=neoforge&mc=1.21.1", "/api/builds?core=fabric&mc=1.19.3"}) {
    EXPECT_EQ(get(target).status, 200) << target;
  }
  EXPECT_EQ(upstream.hits("/bmclapi"), 0);
  auto neo = get("/api/builds?core=neoforge&mc=1.21.1");
  // The first neoforge build, 21.1.226, is the recommended one.
  EXPECT_EQ(neo.body["data"][0], (Json{{"id", "21.1.226"}, {"recommended", true}}));
}

TEST_F(CatalogueAPI, MirrorSourceNeverAsksTheOfficialSide) {
  start("mirror");
  for (const char* target : {"/api/mcversions?core=vanilla", "/api/mcversions?core=fabric",
                             "/api/builds?core=fabric&mc=1.19.3", "/api/builds?core=neoforge&mc=1.21.1"}) {
    EXPECT_EQ(get(target).status, 200) << target;
  }
  // With source mirror, none of the three official hosts is asked, yet the mirror is.
  EXPECT_EQ(upstream.hits("/mojangMeta") + upstream.hits("/fabricMeta") + upstream.hits("/neoforgeMaven"), 0);
  EXPECT_GT(upstream.hits("/bmclapi"), 0);
}

TEST_F(CatalogueAPI, SwitchingTheSourceAppliesAtOnce) {
  start();
  upstream.setDown("/bmclapi");
  const std::string mirror = "/bmclapi/fabric-meta/v2/versions/loader/1.19.3";
  const std::string official = "/fabricMeta/v2/versions/loader/1.19.3";
  // Each case lists the upstream requests in order: official asks only the official host, mirror
  // asks the mirror twice and gives up with 502, auto tries the mirror once then falls back to the
  // official host.
  const struct {
    const char* source;
    int status;
    std::vector<std::string> requests;
  } cases[] = {
      {"official", 200, {official}},
      {"mirror", 502, {mirror, mirror}},  // two passes over the one address
      {"auto", 200, {mirror, official}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(putSource(c.source), 200);
    // Reset after the source change so only the builds request's upstream traffic is compared; the
    // mirror is marked down again after each reset.
    upstream.reset();
    upstream.setDown("/bmclapi");
    EXPECT_EQ(get("/api/builds?core=fabric&mc=1.19.3").status, c.status) << c.source;
    EXPECT_EQ(upstream.requests(), c.requests) << c.source;
  }
}
