// Instances on disk, served by the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json.h"
#include "harness.h"

using namespace testing_support;

namespace {

// Parses the whole response body; used where the answer is expected to be JSON.
Json body(const httplib::Result& res) { return Json::parse(res->body); }

// Writes a velocity instance.json under rel with the given name and createdAt. The memory sizes
// (1024/512) and the crashRestart policy stay fixed, so later tests can tell which fields a change
// touched.
void layOut(const Sandbox& box, const std::string& rel, const std::string& name, const std::string& createdAt) {
  box.write(rel + "/instance.json",
            "{\"name\":\"" + name + "\",\"core\":\"velocity\",\"mc\":\"3.4.0\",\"build\":\"500\",\"javaMajor\":21,"
            "\"javaPath\":\"/usr/bin/java\",\"xmxMb\":1024,\"xmsMb\":512,\"launchTarget\":\"jar:velocity.jar\","
            "\"policies\":{\"crashRestart\":true},\"createdAt\":\"" + createdAt + "\"}");
}

// Sends a PUT with the launch token, as every settings and properties change needs.
httplib::Result putJSON(Running& k, const std::string& path, const std::string& json) {
  return k.client().Put(path, k.tokenHeader(), json, "application/json");
}

}  // namespace

TEST(InstancesRoutes, ListAcrossRootsAndSettingsThatSurviveARestart) {
  // serversDir points at "elsewhere", yet the instance under servers/ is still listed, so both
  // folders are searched. The name "代理" occurs twice, and only the copy under servers/ is kept.
  Running k([](const Sandbox& box) {
    box.write("config.json", "{\"source\":\"auto\",\"serversDir\":" + Json(box.file("elsewhere")).dump() + "}");
    layOut(box, "servers/proxy", "代理", "2025-03-01T14:05:09.5+08:00");
    layOut(box, "elsewhere/newest", "Newest", "2026-01-01T00:00:00Z");
    layOut(box, "elsewhere/copy", "代理", "2027-01-01T00:00:00Z");
    box.write("servers/proxy/server.properties", "#c\nserver-port=25577\nmax-players=500\nmotd=\\u4f60\\u597d\n");
  });
  ASSERT_TRUE(k.program->ok());
  auto res = k.client().Get("/api/instances", k.tokenHeader());
  ASSERT_EQ(res->status, 200);
  const Json list = body(res)["data"];
  ASSERT_EQ(list.size(), 2u) << res->body;
  EXPECT_EQ(list[0]["name"], "Newest");
  // Expected summary for the proxy. kind "proxy" comes with the velocity core, and
  // "2025-03-01T14:05:09.5+08:00" is shown as "2025-03-01 14:05", the stored local time without
  // seconds or fraction. javaPath, launchTarget and policies are not part of it.
  const std::string expected =
      R"({"name":"代理","core":"velocity","kind":"proxy","mc":"3.4.0","build":"500","javaMajor":21,"xmxMb":1024,)"
      R"("xmsMb":512,"port":25577,"status":"stopped","motd":"你好","dir":)" + Json(k.dir.file("servers/proxy")).dump() +
      R"(,"createdAt":"2025-03-01 14:05","consoleEncoding":"auto","onlineCount":0,"uptimeSec":0,"maxPlayers":500,)"
      R"("extraJvm":[]})";
  // Dumping both sides after parsing compares content without regard to key order; the raw order
  // is checked next.
  EXPECT_EQ(list[1].dump(), Json::parse(expected).dump());
  const size_t at = res->body.find("\"name\":\"代理\"");
  // Searching from the proxy entry's start, "kind" must come before "mc" in the raw body.
  EXPECT_LT(res->body.find("\"kind\"", at), res->body.find("\"mc\"", at)) << "summary keys in their fixed order";
  EXPECT_NE(k.program->stderrText().find("实例名冲突，已跳过重复目录：代理（" + k.dir.file("elsewhere/copy") + "）"),
            std::string::npos);

  // Each refusal is a 400 with its own message: an unknown instance, an unsupported console
  // encoding, a maximum memory below 512 MB, and a number sent as a string.
  struct Refusal {
    std::string path, json, error;
  } refusals[] = {
      {"/api/instances/Nobody/settings", R"({"xmxMb":2048})", "实例不存在: Nobody"},
      {"/api/instances/Newest/settings", R"({"consoleEncoding":"UTF-8"})", "不支持的控制台编码: UTF-8"},
      {"/api/instances/Newest/settings", R"({"xmxMb":256})", "最大内存不能低于 512MB"},
      {"/api/instances/Newest/settings", R"({"xmxMb":"2048"})", "\"xmxMb\" 的类型不正确"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.json);
    auto refused = putJSON(k, r.path, r.json);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(body(refused)["error"], r.error);
  }
  // The name travels percent-encoded as UTF-8 in the path.
  auto changed = putJSON(k, "/api/instances/%E4%BB%A3%E7%90%86/settings",
                         R"({"xmxMb":4096,"xmsMb":0,"consoleEncoding":"gbk","extraJvm":["-XX:+UseG1GC"]})");
  ASSERT_EQ(changed->status, 200);
  EXPECT_EQ(body(changed)["data"], "ok");

  // The program object is dropped and a new one started on the same data directory, so the values
  // read next must come from disk.
  k.program.reset();
  k.start();
  ASSERT_TRUE(k.program->ok());
  const Json after = body(k.client().Get("/api/instances", k.tokenHeader()))["data"][1];
  EXPECT_EQ(after["xmxMb"], 4096);
  // The xmsMb of 0 that was sent reads back as 1024, neither 0 nor the earlier 512.
  EXPECT_EQ(after["xmsMb"], 1024);
  EXPECT_EQ(after["consoleEncoding"], "gbk");
  EXPECT_EQ(after["extraJvm"], Json::parse(R"(["-XX:+UseG1GC"])"));
  EXPECT_NE(k.dir.read("servers/proxy/instance.json").find("\"crashRestart\": true"), std::string::npos)
      << "what the change did not name is kept";
  // run.bat is written with each argument quoted: -Xmx4096M, a UTF-8 file encoding even though the
  // console encoding is gbk, the extra JVM flag, then -jar.
  EXPECT_NE(k.dir.read("servers/proxy/run.bat").find("\"-Xmx4096M\" \"-Dfile.encoding=UTF-8\" \"-XX:+UseG1GC\" \"-jar\""), std::string::npos);
}

TEST(InstancesRoutes, PropertiesRoundTripKeepsComments) {
  Running k([](const Sandbox& box) {
    layOut(box, "servers/s", "S", "2025-03-01T00:00:00Z");
    // CRLF endings, spaces around '=', blank lines, and a "key:value" line that uses ':' as the
    // separator.
    box.write("servers/s/server.properties", "#Minecraft server properties\r\nmotd = Hello\r\n\r\nkey:value\r\npvp=true\r\n\r\n");
    layOut(box, "servers/bare", "Bare", "2025-03-01T00:00:00Z");
  });
  ASSERT_TRUE(k.program->ok());
  auto got = k.client().Get("/api/instances/S/properties", k.tokenHeader());
  ASSERT_EQ(got->status, 200);
  // Comment and blank lines are not returned, only the pairs in file order, along with whether the
  // instance runs.
  EXPECT_EQ(body(got)["data"].dump(),
            R"({"pairs":[{"key":"motd","value":"Hello"},{"key":"key","value":"value"},{"key":"pvp","value":"true"}],)"
            R"("running":false})")
      << "\"key:value\" is the pair Java reads from that line";

  // Changes pvp, sets a motd with a newline, and adds new-key. It also sends the keys "a=b" and
  // "", which do not appear in the file afterwards.
  auto put = putJSON(k, "/api/instances/S/properties",
                     R"({"pairs":[{"key":"pvp","value":"false"},{"key":"motd","value":"你好\n世界"},)"
                     R"({"key":"a=b","value":"x"},{"key":"","value":"x"},{"key":"new-key","value":"1"}]})");
  ASSERT_EQ(put->status, 200);
  EXPECT_EQ(k.dir.read("servers/s/server.properties"),
            "#Minecraft server properties\nmotd=\\u4f60\\u597d \\u4e16\\u754c\n\nkey=value\npvp=false\nnew-key=1\n");
  // Reading back shows the newline was stored as a space.
  EXPECT_EQ(body(k.client().Get("/api/instances/S/properties", k.tokenHeader()))["data"]["pairs"][0]["value"],
            "你好 世界");

  // An instance with no properties file has no pairs. The PUT creates the file with just that
  // line, and the instance list picks up the new port.
  EXPECT_EQ(body(k.client().Get("/api/instances/Bare/properties", k.tokenHeader()))["data"].dump(),
            R"({"pairs":[],"running":false})");
  ASSERT_EQ(putJSON(k, "/api/instances/Bare/properties", R"({"pairs":[{"key":"server-port","value":"25570"}]})")->status,
            200);
  EXPECT_EQ(k.dir.read("servers/bare/server.properties"), "server-port=25570\n");
  EXPECT_EQ(body(k.client().Get("/api/instances", k.tokenHeader()))["data"][0]["port"], 25570);

  EXPECT_EQ(k.client().Get("/api/instances/Nobody/properties", k.tokenHeader())->status, 404);
  auto unknown = putJSON(k, "/api/instances/Nobody/properties", "{not json");
  EXPECT_EQ(unknown->status, 404) << "the instance is looked up before the body";
  EXPECT_EQ(body(unknown)["error"], "实例不存在: Nobody");
  // pairs that are not an array are refused with 400.
  EXPECT_EQ(putJSON(k, "/api/instances/S/properties", R"({"pairs":"x"})")->status, 400);
}

TEST(InstancesRoutes, DeleteChecksTheFolderBeforeRemovingIt) {
  Running k([](const Sandbox& box) {
    layOut(box, "servers/a", "A", "2025-03-01T00:00:00Z");
    layOut(box, "servers/b", "B", "2025-03-01T00:00:00Z");
  });
  ASSERT_TRUE(k.program->ok());
  // instance.json of servers/a is rewritten under another name after start-up. The folder then no
  // longer matches instance "A", so deleting it with its files is refused and the folder stays.
  layOut(k.dir, "servers/a", "Renamed", "2025-03-01T00:00:00Z");
  auto refused = k.client().Delete("/api/instances/A?files=1", k.tokenHeader());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body(refused)["error"], "目录归属校验失败，已拒绝删除: " + k.dir.file("servers/a"));
  EXPECT_TRUE(std::filesystem::exists(k.dir.file("servers/a/instance.json")));

  EXPECT_EQ(k.client().Delete("/api/instances/B?files=true", k.tokenHeader())->status, 200);
  EXPECT_TRUE(std::filesystem::exists(k.dir.file("servers/b"))) << "files=true only forgets";
  // B is already gone from the list, so a second delete is refused.
  EXPECT_EQ(k.client().Delete("/api/instances/B?files=1", k.tokenHeader())->status, 400) << "already forgotten";

  // With the folder's name matching again, deleting A with its files goes through.
  layOut(k.dir, "servers/a", "A", "2025-03-01T00:00:00Z");
  EXPECT_EQ(body(k.client().Delete("/api/instances/A?files=1", k.tokenHeader()))["data"], "ok");
  EXPECT_FALSE(std::filesystem::exists(k.dir.file("servers/a")));
  // After these deletes the list is empty: A is removed and B is forgotten.
  EXPECT_EQ(body(k.client().Get("/api/instances", k.tokenHeader()))["data"], Json::array());

  k.program.reset();
  // B's folder is still on disk, so the fresh start finds it again.
  k.start();
  const Json list = body(k.client().Get("/api/instances", k.tokenHeader()))["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "B") << "a forgotten instance comes back at the next start";
}
