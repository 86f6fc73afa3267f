/*
 * Exercises app::ConfigStore on a fresh sandbox through ConfigTest. The tests cover what Init
 * creates, how unusable or unusual config.json files load, the exact text a save writes, and how
 * root and backup paths are cleaned. Every change goes through UpdateConfig with a mutator that
 * returns a Result. Each test checks the returned or stored Config and also the file on disk.
 */
#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "unit/app/config_fixture.h"

namespace {

// A path written with "/" in the system's own spelling.
std::string native(std::string path) {
  // With a '/' separator this changes nothing; with a backslash separator every '/' is swapped, so
  // expectations match the store's cleaned paths.
  std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
  return path;
}

// Goes through pathFromUtf8 so names outside ASCII resolve the same as the store's own paths.
bool isDirectory(const std::string& path) { return std::filesystem::is_directory(platform::pathFromUtf8(path)); }

}  // namespace

TEST_F(ConfigTest, FirstStartCreatesDirectoriesButNoConfigFile) {
  init();
  for (const char* sub : {"runtimes", "cache", "servers", "backups"}) EXPECT_TRUE(isDirectory(dir.file(sub))) << sub;
  // The listing holds exactly the four directories: loading defaults writes no config.json.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"backups", "cache", "runtimes", "servers"}));
  auto cfg = store->GetConfig();
  EXPECT_EQ(cfg.source, "auto");
  EXPECT_EQ(cfg.updateRepo, app::kDefaultUpdateRepo);
}

TEST_F(ConfigTest, UnusableFilesFallBackToDefaultsAndAreKeptBeforeAnySave) {
  // The three texts are not JSON, have an empty source, and have a wrong type for backupKeep; each
  // one must be treated as unusable.
  for (const std::string text : {"{not json", R"({"source":"","listenLan":true})", R"({"source":"auto","backupKeep":"x"})"}) {
    // The sandbox is emptied between cases so that keptCopies sees only the copy from this case.
    for (const auto& name : dir.list()) std::filesystem::remove(platform::pathFromUtf8(dir.file(name)));
    dir.write("config.json", text);
    init();
    EXPECT_EQ(store->GetConfig(), app::DefaultConfig()) << text;
    // Loading leaves the unusable file as it was on disk; it is only set aside at the first save.
    EXPECT_EQ(dir.read("config.json"), text);
    // A mutator that changes nothing still forces a save. The save must first copy the old text
    // aside exactly once.
    ASSERT_TRUE(store->UpdateConfig([](app::Config&) { return Ok(); }).ok());
    EXPECT_EQ(keptCopies(), std::vector<std::string>{text}) << "the password hash and roots would be lost";
  }
}

TEST_F(ConfigTest, LargeValuesReadBackAsWritten) {
  // 5000000000 does not fit in 32 bits, so this checks it is read without truncation. No copy is
  // kept, which shows the file counted as usable.
  dir.write("config.json", R"({"source":"auto","backupKeep":5000000000})");
  init();
  EXPECT_EQ(store->GetConfig().backupKeep, 5000000000);
  EXPECT_TRUE(keptCopies().empty());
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

TEST_F(ConfigTest, SavedFileIsWrittenInKeyOrder) {
  init();
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> {
                c.source = "mirror";
                c.tosAccepted = true;
                c.backupKeep = 5;
                c.roots = {"/a"};
                c.cfApiKey = "k";
                return Ok();
              }).ok());
  // Keys come out in a fixed order, not in the order the mutator assigned them: cfApiKey is set
  // after roots but is written second.
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"source\": \"mirror\",\n  \"cfApiKey\": \"k\",\n  \"updateRepo\": \"kestrelix/kestrelix\",\n"
            "  \"roots\": [\n    \"/a\"\n  ],\n  \"backupKeep\": 5,\n  \"tosAccepted\": true\n}");
  // Only config.json is added, so a save leaves no other file beside it.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"backups", "cache", "config.json", "runtimes", "servers"}));
}

// A mutator that edits a field and then returns an error must leave both memory and disk
// untouched. So the edits have to land on a copy that is dropped on failure.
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
  // The servers root comes first with its trailing slash removed, followed by each distinct
  // cleaned root.
  EXPECT_EQ(store->InstanceRoots(), (std::vector<std::string>{servers, native("/data/mc")}));
  EXPECT_EQ(store->ServersRoot(), servers);

  // RememberRoot compares the cleaned form against the known roots and the servers root, and
  // ignores an empty path. Only a new path is appended, in cleaned form; the raw entries already
  // stored stay as they were.
  store->RememberRoot("/data/./mc");  // already known
  store->RememberRoot(servers);
  store->RememberRoot("");
  store->RememberRoot("/srv/new/../other");
  EXPECT_EQ(store->GetConfig().roots,
            (std::vector<std::string>{"/data/mc", "", "/data//mc/", native("/srv/other")}));
}

TEST_F(ConfigTest, BackupsRootFollowsSetting) {
  init();
  EXPECT_EQ(store->BackupsRoot(), dir.file("backups"));
  // The doubled and trailing slashes are removed when BackupsRoot is derived, shown on the next
  // line.
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> { c.backupsDir = "/x//y/"; return Ok(); }).ok());
  EXPECT_EQ(store->BackupsRoot(), native("/x/y"));
}

TEST(Memory, ReportsPhysicalMemory) {
  EXPECT_GT(app::TotalRAMMB(), 0);
  // Available memory can never exceed the total.
  EXPECT_LE(app::AvailRAMMB(), app::TotalRAMMB());
}

// A data directory whose name has Chinese characters and a space must be created, saved to, and
// read back by a second Init with the same key.
TEST(ConfigStore, ADataDirectoryWithAChineseNameRoundTrips) {
  testing_support::Sandbox box;
  const std::string name = "开服 数据";
  auto store = app::ConfigStore::Init(box.file(name));
  ASSERT_TRUE(store.ok()) << store.error().message;
  ASSERT_TRUE((*store)->UpdateConfig([](app::Config& c) -> Result<void> {
                c.cfApiKey = "密钥";
                return Ok();
              }).ok());
  EXPECT_EQ(box.list(name), (std::vector<std::string>{"backups", "cache", "config.json", "runtimes", "servers"}));
  auto again = app::ConfigStore::Init(box.file(name));
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ((*again)->GetConfig().cfApiKey, "密钥");
}
