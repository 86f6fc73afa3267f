/*
 * Tests the instance manager over a sandboxed data directory with its own config store and event
 * bus. An instance is a folder holding instance.json. A Manager finds them on construction under
 * the servers folder, the configured servers directory and any extra roots, so tests lay out files
 * first and build a new Manager to reload. The tests cover load order and skipped folders, the
 * summary JSON, the heap and option rules of UpdateSettings with the files it rewrites, and the
 * ownership checks that make Delete refuse.
 */
#include "inst/manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/sandbox.h"
#include "inst/launch.h"

namespace {

using testing_support::Sandbox;

class Instances : public ::testing::Test {
 protected:
  // ConfigStore::Init is opened on the sandbox, so the sandbox is the data directory, and its
  // servers folder is always searched.
  void SetUp() override {
    auto opened = app::ConfigStore::Init(box.path());
    ASSERT_TRUE(opened.ok());
    config = std::move(*opened);
  }

  // An instance folder `rel` (below the data directory) whose instance.json
  // names `name`.
  void layOut(const std::string& rel, const std::string& name, const std::string& createdAt = "",
              const std::string& more = "") {
    // more is pasted in before the closing brace, so it must start with a comma. When it repeats
    // launchTarget, the later value wins, as the argument-file settings test expects.
    std::string json = "{\"name\": \"" + name + "\", \"core\": \"paper\", \"mc\": \"1.21.8\", \"xmxMb\": 2048, "
                       "\"xmsMb\": 1024, \"javaPath\": \"/usr/bin/java\", \"launchTarget\": \"jar:server.jar\"" + more;
    // Without createdAt the instance is undated. Undated instances sort last and show 0001-01-01
    // 00:00 in the summary.
    if (!createdAt.empty()) json += ", \"createdAt\": \"" + createdAt + "\"";
    box.write(rel + "/instance.json", json + "}");
  }

  std::vector<std::string> names(const inst::Manager& m) const {
    std::vector<std::string> out;
    for (const auto& view : m.List()) out.push_back(view.name());
    return out;
  }

  // The instance's object in the list, as the interface receives it.
  static OrderedJson summaryOf(const inst::Manager& m, const std::string& name) {
    // appendSummaryJSON appends to a string. Parsing it as OrderedJson keeps the key order for the
    // key-order check.
    std::string text;
    inst::appendSummaryJSON(text, *m.Get(name));
    return OrderedJson::parse(text);
  }

  bool exists(const std::string& rel) const { return std::filesystem::exists(box.file(rel)); }

  Sandbox box;
  std::unique_ptr<app::ConfigStore> config;
  events::Bus bus;
};

// Expected order: newest createdAt first, undated last. Of the two instances named Old, the copy
// in servers is kept and the 2030 one in second is skipped with a log line, so its later date
// never moves Old up.
TEST_F(Instances, LoadsEveryRootNewestFirstAndSkipsWhatIsNotAnInstance) {
  ASSERT_TRUE(config->UpdateConfig([&](app::Config& c) -> Result<void> {
                      c.serversDir = box.file("second");
                      c.roots = {box.file("third")};
                      return Ok();
                    })
                  .ok());
  layOut("servers/b-older", "Old", "2024-01-01T10:00:00+08:00");
  layOut("servers/a-newer", "New", "2025-03-01T14:05:09.5+08:00");
  layOut("second/x", "Second", "2024-06-01T00:00:00Z");
  layOut("third/undated", "Undated");
  layOut("second/a-dup", "Old", "2030-01-01T00:00:00Z");
  // These folders are not instances. The damaged file and the empty or slash-containing names are
  // named on stderr, while a folder without instance.json is passed over silently.
  box.write("servers/no-file/server.properties", "motd=x\n");
  box.write("servers/broken/instance.json", "{not json");
  layOut("servers/empty-name", "");
  layOut("servers/bad-name", "a/b");
  box.write("servers/plain-file", "");

  // Loading happens in the constructor, so stderr is captured just around it.
  testing::internal::CaptureStderr();
  inst::Manager m(*config, bus);
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(names(m), (std::vector<std::string>{"New", "Second", "Old", "Undated"}));
  EXPECT_EQ(m.Get("Old")->dir(), box.file("servers/b-older"));
  EXPECT_NE(log.find("实例名冲突，已跳过重复目录：Old（" + box.file("second/a-dup") + "）"), std::string::npos) << log;
  EXPECT_NE(log.find(box.file("servers/broken")), std::string::npos) << "a damaged file is named";
  EXPECT_NE(log.find(box.file("servers/empty-name")), std::string::npos);
  EXPECT_NE(log.find(box.file("servers/bad-name")), std::string::npos);
  EXPECT_EQ(log.find("no-file"), std::string::npos) << "a folder without the file is no instance";
  EXPECT_EQ(m.Get("new").error().message, "实例不存在: new") << "names are case-sensitive";
}

TEST_F(Instances, SummaryOfAnInstanceWithoutProperties) {
  layOut("servers/s", "S");
  inst::Manager m(*config, bus);
  const OrderedJson summary = summaryOf(m, "S");
  std::vector<std::string> keys;
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  // Every key is present even without server.properties, and in this fixed order.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "core", "kind", "mc", "build", "javaMajor", "xmxMb", "xmsMb",
                                            "port", "status", "motd", "dir", "createdAt", "consoleEncoding",
                                            "onlineCount", "uptimeSec", "maxPlayers", "extraJvm"}));
  EXPECT_EQ(summary["port"], 25565);
  EXPECT_EQ(summary["maxPlayers"], 20);
  EXPECT_EQ(summary["motd"], "");
  EXPECT_EQ(summary["status"], "stopped");
  EXPECT_EQ(summary["createdAt"], "0001-01-01 00:00");
  EXPECT_EQ(summary["consoleEncoding"], "auto");
  EXPECT_EQ(summary["extraJvm"], OrderedJson::array());
}

// server-port takes leading digits and a leading +, so 25566abc gives 25566. Zero, negatives and a
// non-number fall back to 25565, and the first server-port line decides even if a valid one
// follows. max-players trims blanks but refuses trailing letters, so 12x gives 20. motd unicode
// escapes are decoded.
TEST_F(Instances, SummaryReadsPortPlayersAndMotd) {
  struct Case {
    std::string properties;
    int port, maxPlayers;
    std::string motd;
  } cases[] = {
      {"server-port=25566abc\nmax-players=50\nmotd=\\u4f60\\u597d\n", 25566, 50, "你好"},
      {"server-port=0\nmax-players=0\n", 25565, 20, ""},
      {"server-port= -3\nmax-players= 12 \n", 25565, 12, ""},
      {"server-port=x\nmax-players=12x\nserver-port=25570\n", 25565, 20, ""},
      {"server-port=+25570\nmax-players=+7\n", 25570, 7, ""},
  };
  layOut("servers/s", "S", "2025-03-01T14:05:09.123456789+08:00");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.properties);
    box.write("servers/s/server.properties", c.properties);
    // A new Manager per case, so each summary comes from a fresh load of the file just written.
    const OrderedJson summary = summaryOf(inst::Manager(*config, bus), "S");
    EXPECT_EQ(summary["port"], c.port);
    EXPECT_EQ(summary["maxPlayers"], c.maxPlayers);
    EXPECT_EQ(summary["motd"], c.motd);
    EXPECT_EQ(summary["createdAt"], "2025-03-01 14:05") << "in the zone it was stored in";
  }
}

// Each case first resets the heap to 3000/1500. An xmx of 0 or below changes neither value, and an
// xmx under 512 is refused, leaving both as they were. An xms of 0, under 128 or above xmx becomes
// 1024, or xmx when that is smaller (768 gives 768).
TEST_F(Instances, MemoryRules) {
  struct Case {
    int xmx, xms;
    int wantXmx, wantXms;
    const char* error;
  } cases[] = {
      {4096, 0, 4096, 1024, nullptr},  {768, 0, 768, 768, nullptr},   {2048, 512, 2048, 512, nullptr},
      {2048, 4096, 2048, 1024, nullptr}, {2048, 127, 2048, 1024, nullptr}, {511, 256, 3000, 1500, "最大内存不能低于 512MB"},
      {0, 256, 3000, 1500, nullptr},  {-1, 4096, 3000, 1500, nullptr},
  };
  layOut("servers/s", "S");
  inst::Manager m(*config, bus);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.xmx) + "/" + std::to_string(c.xms));
    ASSERT_TRUE(m.UpdateSettings("S", 3000, 1500, "", std::nullopt).ok());
    auto r = m.UpdateSettings("S", c.xmx, c.xms, "", std::nullopt);
    // A nullptr error stands for success, and an empty message is compared with the empty string.
    EXPECT_EQ(r.ok() ? "" : r.error().message, c.error ? c.error : "");
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind, ErrorKind::BadRequest);
    }
    const inst::Settings now = m.Get("S")->settings();
    EXPECT_EQ(now.xmxMb, c.wantXmx);
    EXPECT_EQ(now.xmsMb, c.wantXms);
  }
}

// Lays out an argument-file instance with one extra option. Changes go through one Manager, and a
// second Manager then checks what was saved.
TEST_F(Instances, SettingsChangesAreSavedAndRewriteTheScripts) {
  layOut("servers/s", "S", "2025-03-01T14:05:09+08:00",
         ", \"launchTarget\": \"args:libraries/x/win_args.txt\", \"extraJvm\": [\"-Da=1\"]");
  {
    inst::Manager m(*config, bus);
    ASSERT_TRUE(m.UpdateSettings("S", 0, 0, "gbk", std::nullopt).ok());
    EXPECT_EQ(m.Get("S")->settings().xmxMb, 2048) << "only the encoding changed";
    EXPECT_EQ(m.Get("S")->settings().extraJvm, std::vector<std::string>{"-Da=1"}) << "absent options stay";
    // An empty vector clears the options, unlike nullopt, which keeps them.
    ASSERT_TRUE(m.UpdateSettings("S", 4096, 2048, "", std::vector<std::string>{}).ok());
    EXPECT_EQ(m.UpdateSettings("S", 0, 0, "UTF-8", std::nullopt).error().message, "不支持的控制台编码: UTF-8");
    EXPECT_EQ(m.UpdateSettings("S", 0, 0, "", std::vector<std::string>{"-Da=\"1\""}).error().message,
              "JVM 参数不能包含双引号、换行或控制字符: -Da=\"1\"");
    // A command line has room for every real set of options, not for any.
    EXPECT_EQ(m.UpdateSettings("S", 0, 0, "", std::vector<std::string>(65, "-Da=1")).error().message,
              "JVM 参数最多 64 个");
    // One option of 16 388 characters is refused on total length, while 64 options of 254
    // characters (16 256 in all) pass. The cap counts the options' length, not their number.
    EXPECT_EQ(m.UpdateSettings("S", 0, 0, "", std::vector<std::string>{"-Da=" + std::string(16 * 1024, 'x')})
                  .error()
                  .message,
              "JVM 参数总长度不能超过 16 KiB");
    EXPECT_TRUE(m.UpdateSettings("S", 0, 0, "", std::vector<std::string>(64, "-Da=" + std::string(250, 'x'))).ok());
    ASSERT_TRUE(m.UpdateSettings("S", 0, 0, "", std::vector<std::string>{}).ok());
    // An unknown name gives NotFound rather than BadRequest.
    EXPECT_EQ(m.UpdateSettings("T", 0, 0, "", std::nullopt).error().kind, ErrorKind::NotFound);
  }
  // The files reflect the last heap change, 4096/2048. The later calls either failed or left the
  // heap at 0/0, and both run.bat and user_jvm_args.txt carry it.
  EXPECT_EQ(box.read("servers/s/user_jvm_args.txt"), "# Kestrelix 生成\n-Xms2048M\n-Xmx4096M\n");
  EXPECT_NE(box.read("servers/s/run.bat").find("\"-Xms2048M\" \"-Xmx4096M\" \"-Dfile.encoding=UTF-8\" \"@"),
            std::string::npos);
  const std::string file = box.read("servers/s/instance.json");
  EXPECT_EQ(file.find("extraJvm"), std::string::npos) << "an empty list drops the key";
  EXPECT_LT(file.find("\"xmsMb\""), file.find("\"launchTarget\"")) << "keys in their fixed order";
  inst::Manager reloaded(*config, bus);
  const inst::Settings s = reloaded.Get("S")->settings();
  EXPECT_EQ(s.consoleEncoding, "gbk");
  EXPECT_EQ(s.xmxMb, 4096);
  // createdAt keeps its +08:00 offset through a save and a reload.
  EXPECT_EQ(formatRFC3339(s.createdAt), "2025-03-01T14:05:09+08:00");
}

// Each case rebuilds the instance with a world file and loads it, then breaks instance.json.
// Delete must answer Conflict and keep both the files and the loaded instance, because the file is
// checked again at delete time.
TEST_F(Instances, DeleteRefusalsKeepEverything) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;  // %s: the instance folder
  } cases[] = {
      {"identity file gone", [&] { std::filesystem::remove(box.file("servers/s/instance.json")); },
       "找不到实例标识文件，已拒绝删除: %s"},
      {"identity file names another",
       [&] { layOut("servers/s", "Other"); }, "目录归属校验失败，已拒绝删除: %s"},
      {"identity file damaged", [&] { box.write("servers/s/instance.json", "{"); },
       "目录归属校验失败，已拒绝删除: %s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(box.file("servers/s"));
    layOut("servers/s", "S");
    box.write("servers/s/world/level.dat", "x");
    inst::Manager m(*config, bus);
    c.arrange();
    std::string want = c.error;
    if (auto at = want.find("%s"); at != std::string::npos) want.replace(at, 2, box.file("servers/s"));
    const auto refused = m.Delete("S", true);
    EXPECT_EQ(refused.error().message, want);
    EXPECT_EQ(refused.error().kind, ErrorKind::Conflict);
    EXPECT_TRUE(exists("servers/s/world/level.dat"));
    EXPECT_TRUE(m.Get("S").ok()) << "still loaded";
  }
}

// instance.json at the sandbox top makes the data directory itself an instance. It is found
// because the sandbox's parent is added as a root, and Delete must refuse it.
TEST_F(Instances, DeleteRefusesTheDataDirectoryAndRoots) {
  // An instance whose folder is the data directory itself, or the root.
  box.write("instance.json", "{\"name\": \"Base\"}");
  ASSERT_TRUE(config->UpdateConfig([&](app::Config& c) -> Result<void> {
                      c.roots = {std::filesystem::path(box.path()).parent_path().string()};
                      return Ok();
                    })
                  .ok());
  inst::Manager m(*config, bus);
  ASSERT_TRUE(m.Get("Base").ok());
  EXPECT_EQ(m.Delete("Base", true).error().message, "实例目录异常，已拒绝删除: " + box.path());
  EXPECT_TRUE(exists("instance.json"));
}

// Delete with false only forgets the instance and keeps its folder. With true the folder goes as
// well.
TEST_F(Instances, DeleteForgetsOrRemoves) {
  layOut("servers/keep", "Keep");
  layOut("servers/gone", "Gone");
  inst::Manager m(*config, bus);
  ASSERT_TRUE(m.Delete("Keep", false).ok());
  ASSERT_TRUE(m.Delete("Gone", true).ok());
  EXPECT_TRUE(names(m).empty());
  EXPECT_TRUE(exists("servers/keep/instance.json"));
  EXPECT_FALSE(exists("servers/gone"));
  EXPECT_EQ(m.Start("Keep").error().kind, ErrorKind::NotFound) << "a forgotten instance never starts";
  EXPECT_EQ(m.Delete("Gone", true).error().message, "实例不存在: Gone");
  EXPECT_EQ(m.Delete("Gone", true).error().kind, ErrorKind::NotFound);
  // Forgetting is not stored, so a new Manager finds Keep again, while Gone stays away because its
  // folder was removed.
  EXPECT_EQ(names(inst::Manager(*config, bus)), std::vector<std::string>{"Keep"}) << "forgotten ones come back";
}

}  // namespace
