/*
 * Tests settings patches through SettingsTest::apply, which decodes a JSON body with
 * DecodeConfigPatch and applies it with ApplyConfigPatch. The patch runs against a fresh
 * ConfigStore and an AutostartSwitch that works on the fixture's fields. The cases cover how
 * values are normalised, that a refusal leaves the config, its file and the directory tree as they
 * were, the repository and password rules, and that the autostart registration changes together
 * with the stored settings or is turned back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/settings.h"
#include "fixtures/sandbox.h"
#include "platform/utf8_path.h"

using testing_support::Sandbox;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = app::ConfigStore::Init(dir.path());
    ASSERT_TRUE(opened.ok());
    store = std::move(*opened);
  }

  // A decoding error such as a wrong type returns before the store is touched.
  Result<app::Config> apply(const std::string& body) {
    auto patch = app::DecodeConfigPatch(Json::parse(body));
    if (!patch) return patch.error();
    return app::ApplyConfigPatch(*store, *patch, autostart);
  }

  Sandbox dir;
  std::unique_ptr<app::ConfigStore> store;
  // A stand-in registration that fails when asked to, and records each switch.
  bool registered = false;
  // When set, the switch function fails before recording anything, so switches lists successful
  // calls only.
  bool failSwitch = false;
  std::vector<bool> switches;
  // The first function reports the current registration; the second changes it and returns the
  // Result.
  app::AutostartSwitch autostart{[this] { return registered; },
                                 [this](bool on) -> Result<void> {
                                   if (failSwitch) return Error{"没有权限"};
                                   switches.push_back(on);
                                   registered = on;
                                   return Ok();
                                 }};
};

// `text` as a JSON string: paths hold backslashes on Windows.
std::string quoted(const std::string& text) { return Json(text).dump(); }

}  // namespace

TEST_F(SettingsTest, BackupKeepIsClampedAndOtherSettingsStay) {
  ASSERT_TRUE(apply(R"({"webhookUrl":"  https://hook.example/x  ","source":"MIRROR"})").ok());
  // backupKeep is clamped to the range 1 to 1000: 0 and -7 give 1, 5000 gives 1000, and 42 stays.
  for (auto [sent, stored] : {std::pair{"0", 1}, {"5000", 1000}, {"-7", 1}, {"42", 42}}) {
    auto cfg = apply(std::string(R"({"backupKeep":)") + sent + "}");
    ASSERT_TRUE(cfg.ok()) << sent;
    EXPECT_EQ(cfg->backupKeep, stored) << sent;
    // The first patch's webhook URL was trimmed and persists through patches that touch only
    // backupKeep.
    EXPECT_EQ(cfg->webhookUrl, "https://hook.example/x");
    EXPECT_EQ(cfg->source, "auto");  // "MIRROR" is not "mirror"
  }
}

TEST_F(SettingsTest, RefusalsLeaveEverythingUnchanged) {
  ASSERT_TRUE(apply(R"({"cfApiKey":"k1"})").ok());
  const app::Config before = store->GetConfig();
  const std::string file = dir.read("config.json");
  // A plain file named blocker means no directory can be made at it or under it.
  dir.write("blocker", "a file");
  const auto made = dir.list();
  // Every case pairs a bad field with a valid cfApiKey of "k2", so a refusal must drop the valid
  // field too. Where the message goes on with details, as for the 73-byte password (one over 72),
  // only its prefix is compared.
  struct Case {
    std::string body, error;
  } cases[] = {
      {R"({"cfApiKey":"k2","webhookUrl":"ftp://x"})", "Webhook 地址需以 http(s):// 开头"},
      {R"({"cfApiKey":"k2","listenLan":true})", "开启局域网访问前请先设置访问密码"},
      {R"({"cfApiKey":"k2","lanPassword":")" + std::string(73, 'p') + R"("})", "密码不可用（最长 72 字节）: "},
      {R"({"cfApiKey":"k2","lanPassword":"12345"})", "访问密码至少需要 6 个字符"},
      {R"({"cfApiKey":"k2","lanPassword":"一二三四五"})", "访问密码至少需要 6 个字符"},  // 15 bytes, 5 characters
      {R"({"cfApiKey":"k2","serversDir":)" + quoted(dir.file("blocker/sub")) + "}", "存放目录不可用: "},
      {R"({"cfApiKey":"k2","backupsDir":)" + quoted(dir.file("blocker")) + "}", "备份目录不可用: "},
      {R"({"cfApiKey":2})", "\"cfApiKey\" 的类型不正确"},
      {R"({"backupKeep":1.5})", "\"backupKeep\" 的类型不正确"},
      // Values that become paths, addresses or repository names.
      {R"({"cfApiKey":"k2","serversDir":)" + quoted(dir.file("new\nservers")) + "}", "\"serversDir\" 不能包含控制字符"},
      {R"({"cfApiKey":"k2","backupsDir":)" + quoted(dir.file(std::string("new\0backups", 11))) + "}",
       "\"backupsDir\" 不能包含控制字符"},
      {R"({"cfApiKey":"k2","webhookUrl":"http://hook.local/a\r\nX-Injected: 1"})", "\"webhookUrl\" 不能包含控制字符"},
      {R"({"cfApiKey":"k2","updateRepo":"owner/na\u007fme"})", "\"updateRepo\" 不能包含控制字符"},
      {R"({"cfApiKey":"k2","updateRepo":"owner/name\u001f"})", "\"updateRepo\" 不能包含控制字符"},
      {R"({"cfApiKey":"k2","updateRepo":"\towner/name"})", "\"updateRepo\" 不能包含控制字符"},
  };
  for (const auto& c : cases) {
    auto r = apply(c.body);
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error().message.substr(0, c.error.size()), c.error) << c.body;
  }
  EXPECT_EQ(store->GetConfig(), before);
  EXPECT_EQ(dir.read("config.json"), file);
  // Refusals of serversDir and backupsDir must not create any directory on the way.
  EXPECT_EQ(dir.list(), made);  // not even a directory was created
}

TEST_F(SettingsTest, UpdateRepoIsOwnerSlashName) {
  // "a/..b" is accepted, because "..b" is an ordinary name and not "..".
  for (const char* repo : {"owner/name", "My-Org/my.repo_2", "a/..b"}) {
    auto cfg = apply(std::string(R"({"updateRepo":")") + repo + R"("})");
    ASSERT_TRUE(cfg.ok()) << repo << ": " << cfg.error().message;
    EXPECT_EQ(cfg->updateRepo, repo);
  }
  auto cfg = apply(R"({"updateRepo":"  owner/name  "})");
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ(cfg->updateRepo, "owner/name");

  const std::string file = dir.read("config.json");
  // The refused forms are a missing part, an extra segment, a dot name, a space, a percent escape,
  // non-ASCII, and a backslash. The backslash is written four times in the C++ source, two in
  // JSON, one in the value.
  for (const char* repo : {"owner", "owner/", "/name", "owner/name/extra", "./name", "owner/..", "own er/name",
                           "owner/na%2Fme", "owner/名字", "owner\\\\name"}) {
    auto r = apply(std::string(R"({"updateRepo":")") + repo + R"("})");
    ASSERT_FALSE(r.ok()) << repo;
    EXPECT_EQ(r.error().message, "更新仓库需为 owner/name 形式") << repo;
  }
  // The last accepted value, trimmed, survives every refusal.
  EXPECT_EQ(store->GetConfig().updateRepo, "owner/name");
  EXPECT_EQ(dir.read("config.json"), file);
}

TEST_F(SettingsTest, LanPasswordAndListenLanTogether) {
  auto cfg = apply(R"({"listenLan":true,"lanPassword":" with blanks "})");
  ASSERT_TRUE(cfg.ok());
  EXPECT_TRUE(cfg->listenLan);
  // The hash starts with "$2", the bcrypt prefix; surrounding blanks were accepted as part of the
  // password.
  EXPECT_EQ(cfg->accessPasswordHash.rfind("$2", 0), 0u);
  // An empty password keeps the stored hash; LAN can be switched off and on.
  const std::string hash = cfg->accessPasswordHash;
  cfg = apply(R"({"listenLan":false,"lanPassword":""})");
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ(cfg->accessPasswordHash, hash);
  // LAN can be turned on without a new password, because the stored hash counts.
  EXPECT_TRUE(apply(R"({"listenLan":true})").ok());
  // The hash is left out of the public form of the config.
  EXPECT_EQ(app::PublicConfigJSON(store->GetConfig()).count("accessPasswordHash"), 0u);
  // Six characters are enough, however few bytes or letters they are.
  for (const char* password : {"123456", "六个字的密码"}) {
    cfg = apply(std::string(R"({"lanPassword":")") + password + R"("})");
    ASSERT_TRUE(cfg.ok()) << password;
    EXPECT_NE(cfg->accessPasswordHash, hash) << password;
  }
}

TEST_F(SettingsTest, DirectoriesAreCreatedAndEmptyClears) {
  const std::string servers = dir.file("elsewhere/servers");
  // The surrounding blanks are trimmed and the directory is created together with its missing
  // parent.
  auto cfg = apply(R"({"serversDir":)" + quoted(" " + servers + " ") + R"(,"webhookUrl":"http://a"})");
  ASSERT_TRUE(cfg.ok());
  EXPECT_TRUE(std::filesystem::is_directory(platform::pathFromUtf8(servers)));
  EXPECT_EQ(cfg->serversDir, servers);
  // An empty serversDir clears the setting, and a webhook of only blanks becomes empty.
  cfg = apply(R"({"serversDir":"","webhookUrl":"   "})");
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ(cfg->serversDir, "");
  EXPECT_EQ(cfg->webhookUrl, "");
}

TEST_F(SettingsTest, StartAtLogOnSwitchesTogetherWithTheSettingsOrNotAtAll) {
  // Refused settings put the registration back as it was.
  auto r = apply(R"({"autoStart":true,"listenLan":true})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::BadRequest);
  EXPECT_FALSE(registered);
  EXPECT_EQ(switches, (std::vector<bool>{true, false}));

  // A failed switch stores nothing.
  failSwitch = true;
  // The switch fails first, so the error is Internal, carries the switch's message after a prefix,
  // and no field is stored.
  r = apply(R"({"autoStart":true,"cfApiKey":"k"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "设置开机自启失败: 没有权限");
  EXPECT_EQ(r.error().kind, ErrorKind::Internal);
  EXPECT_EQ(store->GetConfig().cfApiKey, "");

  failSwitch = false;
  // Once the switch works, the registration and the stored key change together.
  ASSERT_TRUE(apply(R"({"autoStart":true,"cfApiKey":"k"})").ok());
  EXPECT_TRUE(registered);
  EXPECT_EQ(store->GetConfig().cfApiKey, "k");
}
