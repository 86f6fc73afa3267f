#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/config.h"
#include "fixtures/sandbox.h"

using testing_support::Sandbox;

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void init() {
    auto opened = app::ConfigStore::Init(dir.path());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    store = std::move(*opened);
  }
  // The copies of undecodable config.json files set aside, by content.
  std::vector<std::string> keptCopies() const {
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("config.json.bad-")) kept.push_back(dir.read(e.path().filename()));
    return kept;
  }
  Sandbox dir;
  std::unique_ptr<app::ConfigStore> store;
};

}  // namespace

TEST_F(ConfigTest, FirstStartCreatesDirectoriesButNoConfigFile) {
  init();
  for (const char* sub : {"runtimes", "cache", "servers", "backups"})
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(sub))) << sub;
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.json")));
  auto cfg = store->GetConfig();
  EXPECT_EQ(cfg.source, "auto");
  EXPECT_EQ(cfg.updateRepo, app::kDefaultUpdateRepo);
}

TEST_F(ConfigTest, UnusableFilesFallBackToDefaultsAndAreKeptBeforeAnySave) {
  for (const std::string text : {"{not json", R"({"source":"","listenLan":true})", R"({"source":"auto","backupKeep":"x"})"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    dir.write("config.json", text);
    init();
    EXPECT_EQ(store->GetConfig(), app::DefaultConfig()) << text;
    EXPECT_EQ(dir.read("config.json"), text);
    ASSERT_TRUE(store->UpdateConfig([](app::Config&) { return Ok(); }).ok());
    EXPECT_EQ(keptCopies(), std::vector<std::string>{text}) << "the password hash and roots would be lost";
  }
}

TEST_F(ConfigTest, LargeValuesReadBackAsWritten) {
  dir.write("config.json", R"({"source":"auto","backupKeep":5000000000})");
  init();
  EXPECT_EQ(store->GetConfig().backupKeep, 5000000000);
  EXPECT_TRUE(keptCopies().empty());
}

TEST_F(ConfigTest, OnlyDirectoriesItCreatesGetItsMode) {
  std::filesystem::create_directory(dir.file("servers"));
  std::filesystem::permissions(dir.file("servers"), std::filesystem::perms(0700));
  ::umask(077);
  init();
  ::umask(022);
  struct stat st{};
  ASSERT_EQ(stat(dir.file("servers").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's own mode was reset";
  ASSERT_EQ(stat(dir.file("cache").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(ConfigTest, UnknownSourceLoadsUnchangedAndIsNormalisedOnUpdate) {
  dir.write("config.json", R"({"source":"fastest","webhookUrl":"http://x/?a=1&b=<2>"})");
  init();
  EXPECT_EQ(store->GetConfig().source, "fastest");
  auto updated = store->UpdateConfig([](app::Config& c) -> Result<void> { c.onboarded = true; return Ok(); });
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->source, "auto");
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"source\": \"auto\",\n  \"webhookUrl\": \"http://x/?a=1\\u0026b=\\u003c2\\u003e\",\n"
            "  \"updateRepo\": \"kestrelix/kestrelix\",\n  \"onboarded\": true\n}");
  init();  // reads back unchanged
  EXPECT_EQ(store->GetConfig().webhookUrl, "http://x/?a=1&b=<2>");
}

TEST_F(ConfigTest, SavedFileIsPrivateAndWrittenInKeyOrder) {
  init();
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> {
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
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> { c.listenLan = true; return Ok(); }).ok());
  const std::string before = dir.read("config.json");
  auto r = store->UpdateConfig([](app::Config& c) -> Result<void> {
    c.listenLan = false;
    return Error{"不行"};
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "不行");
  EXPECT_TRUE(store->GetConfig().listenLan);
  EXPECT_EQ(dir.read("config.json"), before);
}

TEST_F(ConfigTest, RootsAreListedOnceAfterCleaning) {
  init();
  const std::string servers = dir.file("servers");
  ASSERT_TRUE(store->UpdateConfig([&](app::Config& c) -> Result<void> {
                c.serversDir = servers + "/";
                c.roots = {"/data/mc", "", "/data//mc/"};
                return Ok();
              }).ok());
  EXPECT_EQ(store->InstanceRoots(), (std::vector<std::string>{servers, "/data/mc"}));
  EXPECT_EQ(store->ServersRoot(), servers);

  store->RememberRoot("/data/./mc");  // already known
  store->RememberRoot(servers);
  store->RememberRoot("");
  store->RememberRoot("/srv/new/../other");
  EXPECT_EQ(store->GetConfig().roots, (std::vector<std::string>{"/data/mc", "", "/data//mc/", "/srv/other"}));
}

TEST_F(ConfigTest, BackupsRootFollowsSetting) {
  init();
  EXPECT_EQ(store->BackupsRoot(), dir.file("backups"));
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> { c.backupsDir = "/x//y/"; return Ok(); }).ok());
  EXPECT_EQ(store->BackupsRoot(), "/x/y");
}

TEST(Memory, ReportsPhysicalMemory) {
  EXPECT_GT(app::TotalRAMMB(), 0);
  EXPECT_LE(app::AvailRAMMB(), app::TotalRAMMB());
}
