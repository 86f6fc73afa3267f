#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/config.h"
#include "fixtures/sandbox.h"

using testing_support::Sandbox;

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void init() { ASSERT_TRUE(app::InitAt(dir.path()).ok()); }
  Sandbox dir;
};

}  // namespace

TEST_F(ConfigTest, FirstStartCreatesDirectoriesButNoConfigFile) {
  init();
  for (const char* sub : {"runtimes", "cache", "servers", "backups"})
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(sub))) << sub;
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.json")));
  auto cfg = app::GetConfig();
  EXPECT_EQ(cfg.source, "auto");
  EXPECT_EQ(cfg.updateRepo, app::kDefaultUpdateRepo);
}

TEST_F(ConfigTest, UnusableFilesFallBackToDefaultsAndStayUntouched) {
  for (const std::string text : {"{not json", R"({"source":"","listenLan":true})", R"({"source":"auto","backupKeep":"x"})"}) {
    dir.write("config.json", text);
    init();
    EXPECT_EQ(app::GetConfig(), app::DefaultConfig()) << text;
    EXPECT_EQ(dir.read("config.json"), text);
  }
}

TEST_F(ConfigTest, UnknownSourceLoadsUnchangedAndIsNormalisedOnUpdate) {
  dir.write("config.json", R"({"source":"fastest","webhookUrl":"http://x/?a=1&b=<2>"})");
  init();
  EXPECT_EQ(app::GetConfig().source, "fastest");
  auto updated = app::UpdateConfig([](app::Config& c) -> Result<void> { c.onboarded = true; return Ok(); });
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->source, "auto");
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"source\": \"auto\",\n  \"webhookUrl\": \"http://x/?a=1\\u0026b=\\u003c2\\u003e\",\n"
            "  \"updateRepo\": \"kestrelix/kestrelix\",\n  \"onboarded\": true\n}");
  init();  // reads back unchanged
  EXPECT_EQ(app::GetConfig().webhookUrl, "http://x/?a=1&b=<2>");
}

TEST_F(ConfigTest, SavedFileIsPrivateAndWrittenInKeyOrder) {
  init();
  ASSERT_TRUE(app::UpdateConfig([](app::Config& c) -> Result<void> {
                c.source = "mirror";
                c.tosAccepted = true;
                c.backupKeep = 5;
                c.roots = {"/a"};
                c.cfApiKey = "k";
                return Ok();
              }).ok());
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"source\": \"mirror\",\n  \"cfApiKey\": \"k\",\n  \"updateRepo\": \"kestrelix/kestrelix\",\n"
            "  \"roots\": [\n    \"/a\"\n  ],\n  \"backupKeep\": 5,\n  \"tosAccepted\": true\n}");
  struct stat st{};
  ASSERT_EQ(stat(dir.file("config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.json.tmp")));
}

TEST_F(ConfigTest, FailingMutatorChangesNothing) {
  init();
  ASSERT_TRUE(app::UpdateConfig([](app::Config& c) -> Result<void> { c.listenLan = true; return Ok(); }).ok());
  const std::string before = dir.read("config.json");
  auto r = app::UpdateConfig([](app::Config& c) -> Result<void> {
    c.listenLan = false;
    return Error{"不行"};
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "不行");
  EXPECT_TRUE(app::GetConfig().listenLan);
  EXPECT_EQ(dir.read("config.json"), before);
}

TEST_F(ConfigTest, RootsAreListedOnceAfterCleaning) {
  init();
  const std::string servers = dir.file("servers");
  ASSERT_TRUE(app::UpdateConfig([&](app::Config& c) -> Result<void> {
                c.serversDir = servers + "/";
                c.roots = {"/data/mc", "", "/data//mc/"};
                return Ok();
              }).ok());
  EXPECT_EQ(app::InstanceRoots(), (std::vector<std::string>{servers, "/data/mc"}));
  EXPECT_EQ(app::ServersRoot(), servers);

  app::RememberRoot("/data/./mc");  // already known
  app::RememberRoot(servers);
  app::RememberRoot("");
  app::RememberRoot("/srv/new/../other");
  EXPECT_EQ(app::GetConfig().roots, (std::vector<std::string>{"/data/mc", "", "/data//mc/", "/srv/other"}));
}

TEST_F(ConfigTest, BackupsRootFollowsSetting) {
  init();
  EXPECT_EQ(app::BackupsRoot(), dir.file("backups"));
  ASSERT_TRUE(app::UpdateConfig([](app::Config& c) -> Result<void> { c.backupsDir = "/x//y/"; return Ok(); }).ok());
  EXPECT_EQ(app::BackupsRoot(), "/x/y");
}

TEST(Memory, ReportsPhysicalMemory) {
  EXPECT_GT(app::TotalRAMMB(), 0);
  EXPECT_LE(app::AvailRAMMB(), app::TotalRAMMB());
}
