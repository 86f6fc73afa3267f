// Java discovery against the real program: fake launchers in the places
// this system keeps Javas, the machine's own JDK in /usr/lib/jvm, the
// start-up scan and the Java routes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/json.h"
#include "fixtures/fake_java.h"
#include "harness.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A system JDK path, checked only when it exists on the test machine.
const char* kDebianJDK = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";

// The "data" field of the response envelope.
Json data(const httplib::Result& res) { return Json::parse(res->body)["data"]; }

// POSTs a body to the add route with the launch token.
httplib::Result add(Running& k, const std::string& body) {
  return k.client().Post("/api/javas/add", k.tokenHeader(), body, "application/json");
}

// The entries whose launcher lies in `dir`.
Json within(const Json& list, const std::string& dir) {
  // The trailing "/" keeps dir "/x/a" from matching entries under "/x/ab".
  Json out = Json::array();
  for (const auto& entry : list)
    if (entry["path"].get<std::string>().starts_with(dir + "/")) out.push_back(entry);
  return out;
}

// The entries that are the Debian JDK, whatever the spelling.
int debianEntries(const Json& list) {
  // Counts the entries that resolve to the same file as the system JDK with major 17. The
  // error_code overload makes a missing path count as not equivalent instead of throwing.
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const Json& e) {
    std::error_code ec;
    return fs::equivalent(e["path"].get<std::string>(), kDebianJDK, ec) && e["major"] == 17;
  }));
}

// Expected order is major descending, then path ascending among equal majors.
bool sortedByMajorThenPath(const Json& list) {
  return std::is_sorted(list.begin(), list.end(), [](const Json& a, const Json& b) {
    return a["major"] != b["major"] ? a["major"] > b["major"] : a["path"] < b["path"];
  });
}

}  // namespace

TEST(Javas, StartUpScansInTheBackgroundAndTheRoutesShowWhatWasFound) {
  Sandbox places;
  // The launcher under JAVA_HOME reports 21.0.2.
  writeFakeJava(places, "jdk-21/bin/java", javaBanner("21.0.2"));
  // The old-style "1.8.0_392" banner must yield major 8 with the full string as the version.
  writeFakeJava(places, "p-8/java", "java version \"1.8.0_392\"");
  // The launchers in p-fails and p-hangs are built to fail and to hang, and neither appears among
  // the expected entries.
  writeFakeJava(places, "p-fails/java", javaBanner("11.0.1"), 1);
  writeFakeJava(places, "p-hangs/java", javaBanner("11.0.3"), 0, "30");
  fs::create_directories(places.file("p-link"));
  // p-link reaches jdk-21's launcher through a symlink and is not listed separately, so one Java
  // gives one entry.
  fs::create_symlink(places.file("jdk-21/bin/java"), places.file("p-link/java"));
  // A JDK under HOME/.jdks is also found.
  writeFakeJava(places, "home/.jdks/jdk-11/bin/java", javaBanner("11.0.22"));
  // The program's own runtime, reached through PATH relative to its data
  // directory: listed as portable only.
  Running k(
      [](const Sandbox& data) { writeFakeJava(data, "runtimes/java-17/bin/java", javaBanner("17.0.9")); },
      {"JAVA_HOME=" + places.file("jdk-21"), "HOME=" + places.file("home"),
       "PATH=" + places.file("p-8") + ":" + places.file("p-fails") + ":" + places.file("p-hangs") + ":" +
           places.file("p-link") + ":runtimes/java-17/bin:/usr/bin"});
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();

  // The scan waits 5 s for the launcher that hangs; the program serves long before.
  auto early = k.client().Get("/api/javas", k.tokenHeader());
  ASSERT_EQ(early->status, 200);
  EXPECT_EQ(data(early), Json::parse(R"({"portable": [{"major": 17, "path": ")" +
                                     k.dir.file("runtimes/java-17/bin/java") + R"("}], "scanned": []})"));

  // cache/javas.json appears once the background scan is done; the wait allows 20 s.
  ASSERT_TRUE(waitFor([&] { return fs::exists(k.dir.file("cache/javas.json")); }, std::chrono::seconds(20)));
  const Json scanned = data(k.client().Get("/api/javas", k.tokenHeader()))["scanned"];
  // Only entries under places are compared, leaving aside whatever Javas the test machine has.
  EXPECT_EQ(within(scanned, places.path()), Json::parse(R"([
      {"path": ")" + places.file("jdk-21/bin/java") + R"(", "major": 21, "version": "21.0.2"},
      {"path": ")" + places.file("home/.jdks/jdk-11/bin/java") + R"(", "major": 11, "version": "11.0.22"},
      {"path": ")" + places.file("p-8/java") + R"(", "major": 8, "version": "1.8.0_392"}])"));
  EXPECT_TRUE(sortedByMajorThenPath(scanned)) << scanned;
  // /usr/bin/java leads through /etc/alternatives to the JDK in /usr/lib/jvm:
  // one entry, in the spelling met first.
  if (fs::exists(kDebianJDK)) {
    EXPECT_EQ(debianEntries(scanned), 1) << scanned;
    if (fs::equivalent("/usr/bin/java", kDebianJDK)) {
      EXPECT_NE(std::find_if(scanned.begin(), scanned.end(), [](const Json& e) { return e["path"] == "/usr/bin/java"; }),
                scanned.end());
    }
  }
  // The cache file holds exactly the list the route serves.
  EXPECT_EQ(Json::parse(k.dir.read("cache/javas.json")), scanned);

  const auto before = std::chrono::steady_clock::now();
  auto rescan = k.client().Post("/api/javas/scan", k.tokenHeader(), "", "application/json");
  ASSERT_EQ(rescan->status, 200);
  // The scan route answers only when its scan is complete, which takes at least 5 s because of the
  // hanging launcher, and it returns the same list.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(data(rescan), scanned);
}

TEST(Javas, AddingByHandTakesAFolderRefusesOtherNamesAndKeepsOneEntryPerJava) {
  Sandbox places;
  writeFakeJava(places, "manual/jdk-11/bin/java", javaBanner("11.0.22"));
  // A launcher that prints no version banner.
  writeFakeJava(places, "manual/broken/bin/java", "no banner");
  fs::create_directory_symlink(places.file("manual/jdk-11"), places.file("alias"));
  // An empty JAVA_HOME and a PATH to a missing folder leave only the system's own places for the
  // scan.
  Running k([](const Sandbox&) {}, {"JAVA_HOME=", "HOME=" + places.file("home"), "PATH=" + places.file("empty")});
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();
  ASSERT_TRUE(waitFor([&] { return fs::exists(k.dir.file("cache/javas.json")); }, std::chrono::seconds(20)));
  const Json found = data(k.client().Get("/api/javas", k.tokenHeader()))["scanned"];
  if (fs::exists(kDebianJDK)) {
    EXPECT_EQ(debianEntries(found), 1) << found;
  }

  const Json jdk11 = {{"path", places.file("manual/jdk-11/bin/java")}, {"major", 11}, {"version", "11.0.22"}};
  // The spaces around the path are trimmed, and an installation folder is resolved to its
  // bin/java.
  auto added = add(k, R"({"path": "  )" + places.file("manual/jdk-11") + R"(  "})");
  ASSERT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(added->body, R"({"data":{"path":")" + places.file("manual/jdk-11/bin/java") +
                             R"(","major":11,"version":"11.0.22"},"ok":true})" "\n");
  Json expected = found;
  expected.push_back(jdk11);  // at the end, not sorted in
  EXPECT_EQ(data(k.client().Get("/api/javas", k.tokenHeader()))["scanned"], expected);
  EXPECT_EQ(Json::parse(k.dir.read("cache/javas.json")), expected);

  // Another spelling of the same Java answers its entry and adds nothing.
  auto again = add(k, R"({"path": ")" + places.file("alias/bin/java") + R"("})");
  ASSERT_EQ(again->status, 200);
  // The answer echoes the spelling that was sent, while the stored list stays as it was.
  EXPECT_EQ(data(again)["path"], places.file("alias/bin/java"));
  EXPECT_EQ(data(k.client().Get("/api/javas", k.tokenHeader()))["scanned"], expected);

  // Each refusal is a 400 with its own message: a file not named java, a folder whose launcher
  // gives no banner, a non-string path, and a body that is not an object.
  const struct {
    std::string body, error;
  } refusals[] = {
      {R"({"path": ")" + places.file("manual/jdk-11/bin/java7") + R"("})", "请选择 java（或 Java 安装目录）"},
      {R"({"path": ")" + places.file("manual/broken") + R"("})",
       "无法识别该路径的 Java（java -version 执行失败）: " + places.file("manual/broken/bin/java")},
      {R"({"path": 11})", "\"path\" 的类型不正确"},
      {R"(["x"])", "请求体必须是 JSON 对象"},
  };
  for (const auto& r : refusals) {
    auto res = add(k, r.body);
    EXPECT_EQ(res->status, 400) << r.body;
    EXPECT_EQ(Json::parse(res->body)["error"], r.error) << r.body;
  }
  EXPECT_EQ(add(k, "{nope")->status, 400);
  // No refused request changed the cache file.
  EXPECT_EQ(Json::parse(k.dir.read("cache/javas.json")), expected);
}

TEST(Javas, QuittingDuringTheStartUpScanWaitsForOneRoundOfProbesAtMost) {
  Sandbox places;
  std::string path;
  // Sixteen folders on PATH, each with a launcher built to hang.
  for (int i = 0; i < 16; ++i) {
    writeFakeJava(places, "hangs-" + std::to_string(i) + "/java", javaBanner("17.0.1"), 0, "30");
    path += (path.empty() ? "" : ":") + places.file("hangs-" + std::to_string(i));
  }
  Running k([](const Sandbox&) {}, {"JAVA_HOME=", "HOME=" + places.file("home"), "PATH=" + path});
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();
  const auto start = std::chrono::steady_clock::now();
  // SIGTERM arrives right after start-up, while the scan is still running.
  k.program->signal(SIGTERM);
  // The first eight probes run out their 5 s; the other eight never start.
  EXPECT_EQ(k.program->waitExit(std::chrono::seconds(15)), 0);
  // One round at 5 s fits under 9 s; a second round would bring it to at least 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
  // A scan cut short by quitting writes no cache file.
  EXPECT_FALSE(fs::exists(k.dir.file("cache/javas.json")));
}
