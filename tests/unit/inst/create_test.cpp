// The checks before a creation, the directory it gets, and what the
// installer left behind.
#include "inst/create.h"

#include <gtest/gtest.h>

#include "fixtures/catalogue_fixture.h"
#include "inst/installer.h"
#include "platform/paths.h"

using namespace std::chrono_literals;

namespace {

// Dots and spaces become hyphens and characters outside ASCII are dropped. Leading and trailing
// underscores and hyphens are trimmed. For example, Ünïcode x keeps only ncode-x, and __生存_服 A__
// ends as A.
TEST(Slugify, KeepsWhatAPathCanCarry) {
  const auto now = std::chrono::system_clock::now();
  const struct {
    const char* name;
    const char* slug;
  } cases[] = {
      {"My Server 1.20", "My-Server-1-20"},
      {"My.Server.1.20", "My-Server-1-20"},
      {"__生存_服 A__", "A"},
      {"-a_b-", "a_b"},
      {"Ünïcode x", "ncode-x"},
  };
  for (const auto& c : cases) EXPECT_EQ(inst::slugify(c.name, now), c.slug) << c.name;
  // A name with nothing usable falls back to server- plus a stamp taken from the given time. The
  // check fixes only its shape: 22 characters, with a hyphen at index 15.
  const std::string dated = inst::slugify("生存服", now);
  EXPECT_TRUE(dated.starts_with("server-") && dated.size() == 22 && dated[15] == '-') << dated;
}

// Each case lays out installer output in a fresh sandbox. An argument file is preferred over a
// jar, and the installer jar itself is never chosen.
TEST(LocateLaunchTarget, FindsWhatTheInstallerProduced) {
  // When both argument files are present, the one for the platform's own shell wins.
  const std::string unixFirst = platform::kHasPosixShell ? "unix_args.txt" : "win_args.txt";
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string target;
  } cases[] = {
      {"modern Forge",
       {"libraries/net/minecraftforge/forge/1.20.1-47.3.0/win_args.txt",
        "libraries/net/minecraftforge/forge/1.20.1-47.3.0/unix_args.txt", "forge-1.20.1-47.3.0-installer.jar"},
       "args:libraries/net/minecraftforge/forge/1.20.1-47.3.0/" + unixFirst},
      {"NeoForge", {"libraries/net/neoforged/neoforge/21.1.1/win_args.txt"},
       "args:libraries/net/neoforged/neoforge/21.1.1/win_args.txt"},
      {"old Forge, never the installer",
       {"forge-1.12.2-14.23.5.2860-installer.jar", "forge-1.12.2-14.23.5.2860.jar", "minecraft_server.1.12.2.jar"},
       "jar:forge-1.12.2-14.23.5.2860.jar"},
  };
  for (const auto& c : cases) {
    testing_support::Sandbox box;
    for (const auto& file : c.files) box.write(file, "x");
    auto target = inst::locateLaunchTarget(box.path());
    ASSERT_TRUE(target.ok()) << c.what;
    EXPECT_EQ(*target, c.target) << c.what;
  }
  // If only the installer jar is left, nothing launchable was produced, and the error points the
  // user to installer.log.
  testing_support::Sandbox empty;
  empty.write("forge-1.20.1-47.3.0-installer.jar", "x");
  EXPECT_EQ(inst::locateLaunchTarget(empty.path()).error().message,
            "安装器未生成可识别的服务端启动文件，请查看实例目录中的 installer.log");
}

// The Creator gets a callback that always fails with no Java here. These tests therefore cover
// only the checks and reservations that come before it.
class ValidateCreate : public testing_support::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    instances = std::make_unique<inst::Manager>(*store, bus);
    creator = std::make_unique<inst::Creator>(*instances, *store, tasks, *cat,
                                              [](const Context&, int, const auto&, const auto&) -> Result<std::string> {
                                                return Error{"no Java here"};
                                              });
  }
  // Builds a request that is valid in every field, so each refusal case can break exactly one
  // rule.
  static inst::CreateReq request(std::string name, std::string core = "paper") {
    return {.name = std::move(name), .core = std::move(core), .mc = "1.20.4", .eula = true};
  }
  // Reduces a result to the last component of the reserved directory, or to the error text. One
  // EXPECT_EQ then covers both outcomes.
  std::string dirName(const Result<std::string>& dir) const {
    return dir ? std::filesystem::path(*dir).filename().string() : "error: " + dir.error().message;
  }

  events::Bus bus;
  tasks::Manager tasks;
  std::unique_ptr<inst::Manager> instances;
  std::unique_ptr<inst::Creator> creator;
};

// The expected messages show the order of checks: the name first, then the core, the version and
// the EULA.
TEST_F(ValidateCreate, RefusesInOrder) {
  const struct {
    inst::CreateReq req;
    const char* error;
  } cases[] = {
      {request("  "), "实例名需为 1~40 个字符"},
      {request("a:b"), "实例名不能包含字符 \\/:*?\"<>|"},
      {request("x."), "实例名不合法"},
      {request("a\tb"), "实例名不合法"},
      {request("ok", "spigot"), "未知核心类型: spigot"},
      {{.name = "ok", .core = "paper", .eula = true}, "请选择版本"},
      {{.name = "ok", .core = "paper", .mc = "1.20.4"}, "需要同意 Minecraft EULA 才能开服"},
  };
  // Each case is copied, so the normalising that validateCreate does on its argument never touches
  // the table.
  for (auto c : cases) {
    auto dir = creator->validateCreate(c.req);
    ASSERT_FALSE(dir.ok()) << c.error;
    EXPECT_EQ(dir.error().message, c.error);
  }
}

TEST_F(ValidateCreate, NormalisesTheRequestAndReservesNameAndDirectory) {
  inst::CreateReq proxy{.name = "  代理 Hub ", .core = "velocity", .mc = "3.3.0", .xmxMb = 256, .port = 70000};
  // Here validateCreate trims the name, resets the out-of-range port 70000 to 25565 and raises the
  // 256 MB heap to 2048. The directory keeps only the ASCII part of the name.
  EXPECT_EQ(dirName(creator->validateCreate(proxy)), "Hub") << "a proxy needs no EULA";
  EXPECT_EQ(proxy.name, "代理 Hub");
  EXPECT_EQ(proxy.port, 25565);
  EXPECT_EQ(proxy.xmxMb, 2048);

  // Two creations whose names give one directory never share it, even
  // before either has made it.
  auto first = request("My Server 1.20");
  auto second = request("My.Server.1.20");
  EXPECT_EQ(dirName(creator->validateCreate(first)), "My-Server-1-20");
  EXPECT_EQ(dirName(creator->validateCreate(second)), "My-Server-1-20-2");
  auto again = request("My Server 1.20");
  // A third request under a name that is still being created is refused until releaseCreating
  // frees both the name and its directory.
  EXPECT_EQ(dirName(creator->validateCreate(again)), "error: 「My Server 1.20」正在创建中，请稍候");
  instances->releaseCreating("My Server 1.20");
  EXPECT_EQ(dirName(creator->validateCreate(again)), "My-Server-1-20") << "the name and directory are free again";

  // A folder already on disk counts as taken even though no instance is loaded from it, so the
  // slug gets -2.
  box.write("servers/taken/file", "x");
  auto taken = request("taken");
  EXPECT_EQ(dirName(creator->validateCreate(taken)), "taken-2") << "a directory on disk is never reused";
}

// A hybrid core under a folder with non-ASCII characters is refused, quoting the full path it
// would have used. A plain core in the same place then gets the same name and directory.
TEST_F(ValidateCreate, HybridCoresRefuseNonASCIIPaths) {
  auto hybrid = request("modded", "mohist");
  hybrid.root = box.file("服务器");
  auto dir = creator->validateCreate(hybrid);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().message, "Mohist/Banner 与非英文路径不兼容，请把存放目录设为纯英文路径（当前将创建于：" +
                                     box.file("服务器/modded") + "）");
  auto plugin = request("modded");
  plugin.root = box.file("服务器");
  EXPECT_EQ(dirName(creator->validateCreate(plugin)), "modded") << "the name was not kept by the refusal";
}

}  // namespace
