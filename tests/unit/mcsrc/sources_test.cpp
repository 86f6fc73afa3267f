// Every core's versions, builds and server file, through the registry and
// the loader functions, against the fixture services (recorded answers where
// they exist, constructed ones otherwise: see tests/fixtures/upstream).
#include <gtest/gtest.h>

#include "fixtures/catalogue_fixture.h"
#include "mcsrc/fabric.h"
#include "mcsrc/forge.h"
#include "mcsrc/neoforge.h"
#include "mcsrc/registry.h"

using namespace mcsrc;
using testing_support::upstream;
using Strings = std::vector<std::string>;

namespace {

// Ids come in the order the loader returned them, so list equality below also checks ordering.
Strings idsOf(const std::vector<MCVersion>& list) {
  Strings out;
  for (const auto& v : list) out.push_back(v.id);
  return out;
}

// Ids flagged latest, in list order. The result is empty when the loader flagged none, as for most
// cores in the version table.
Strings latestOf(const std::vector<MCVersion>& list) {
  Strings out;
  for (const auto& v : list)
    if (v.latest) out.push_back(v.id);
  return out;
}

// "id/label/R" per build, R when recommended.
Strings describe(const std::vector<BuildInfo>& builds) {
  // The label is often empty, which gives "id/" or, when recommended, "id//R", as in the purpur,
  // fabric, forge and neoforge rows.
  Strings out;
  for (const auto& b : builds) out.push_back(b.id + "/" + b.label + (b.recommended ? "/R" : ""));
  return out;
}

// The NeoForge versions the list test expects with snapshots on: year-numbered ids first, then the
// 1.x ids, each group newest first.
const Strings kNeoVersions = {"26.2",   "26.1.2", "26.1.1", "26.1",   "1.21.11", "1.21.10", "1.21.5",
                              "1.21.4", "1.21.1", "1.21",   "1.20.6", "1.20.5",  "1.20.4",  "1.20.2"};
// Forge versions expected both under the official-only setting and with the mirror down, so both
// paths must yield the same list.
const Strings kForgePromoVersions = {"26.2",   "26.1.2", "26.1.1", "26.1",   "1.21.11", "1.21.10", "1.21.5",
                                     "1.21.4", "1.21.1", "1.21",   "1.20.6", "1.20.4",  "1.20.2",  "1.20.1",
                                     "1.19.4", "1.18.2", "1.18",   "1.17.1", "1.16.5",  "1.13.2",  "1.12.2"};

}  // namespace

// Registry tests use the catalogue fixture and call its cat, ctx, useSource and base.
class Registry : public testing_support::CatalogueTest {};

// Cores() order is fixed, and cores[3] must be leaves. An unknown id reads as game through KindOf
// but gives an empty TraitsOf result.
TEST_F(Registry, TableOrderAndTexts) {
  const auto cores = Cores();
  Strings ids;
  for (const auto& c : cores) ids.push_back(c.id);
  EXPECT_EQ(ids, (Strings{"vanilla", "paper", "purpur", "leaves", "folia", "fabric", "neoforge", "forge", "mohist",
                          "banner", "velocity", "waterfall"}));
  // toJson gives the id, name, tag and desc, plus the kind under its wire name.
  EXPECT_EQ(toJson(cores[3]), Json::parse(R"({"id":"leaves","name":"Leaves","tag":"插件·仿原版",
      "desc":"Paper 分支，修复原版特性（刷铁轨等），国人维护","kind":"game"})"));
  EXPECT_EQ(wireName(KindOf("mohist")), "hybrid");
  EXPECT_EQ(wireName(KindOf("waterfall")), "proxy");
  EXPECT_EQ(wireName(KindOf("nope")), "game");
  EXPECT_FALSE(TraitsOf("nope"));
}

// What sets each core apart, row by row; the kind the interface shows is the
// row's own.
TEST_F(Registry, EachRowSaysHowItsCoreIsPlacedAndStarted) {
  // fixedJava is 0 where the core sets none. asciiPath is compared with needsAsciiPath.
  struct Row {
    const char* core;
    CoreKind kind;
    Placement placement;
    int fixedJava;
    bool asciiPath;
  } rows[] = {
      {"vanilla", CoreKind::Game, Placement::MojangJar, 0, false},
      {"paper", CoreKind::Game, Placement::SourceJar, 0, false},
      {"purpur", CoreKind::Game, Placement::SourceJar, 0, false},
      {"leaves", CoreKind::Game, Placement::SourceJar, 0, false},
      {"folia", CoreKind::Game, Placement::SourceJar, 0, false},
      {"fabric", CoreKind::Game, Placement::FabricLauncher, 0, false},
      {"neoforge", CoreKind::Game, Placement::NeoForgeInstaller, 0, false},
      {"forge", CoreKind::Game, Placement::ForgeInstaller, 0, false},
      {"mohist", CoreKind::Hybrid, Placement::SourceJar, 0, true},
      {"banner", CoreKind::Hybrid, Placement::SourceJar, 0, true},
      {"velocity", CoreKind::Proxy, Placement::SourceJar, 21, false},
      {"waterfall", CoreKind::Proxy, Placement::SourceJar, 17, false},
  };
  const auto cores = Cores();
  // Rows match Cores() by index, so this table must follow the registry's order and length.
  ASSERT_EQ(cores.size(), std::size(rows));
  for (size_t i = 0; i < cores.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.core);
    const auto traits = TraitsOf(row.core);
    ASSERT_TRUE(traits);
    EXPECT_EQ(traits->kind, row.kind);
    // Both the traits and the core table entry must carry the row's kind.
    EXPECT_EQ(cores[i].kind, row.kind);
    EXPECT_EQ(traits->placement, row.placement);
    EXPECT_EQ(traits->fixedJava, row.fixedJava);
    EXPECT_EQ(traits->needsAsciiPath, row.asciiPath);
    // A core placed from its own source can name its jar; the others cannot.
    const auto artifact = GenericArtifact(*cat, ctx, row.core, "1.21.1", "");
    // Only this exact message counts as refused. Any other error leaves refused false, the same as
    // a success.
    const bool refused = !artifact && artifact.error().message == std::string("核心 ") + row.core + " 不走通用下载流程";
    // So exactly the non-SourceJar cores refuse GenericArtifact, here called with an empty build.
    EXPECT_EQ(refused, row.placement != Placement::SourceJar);
  }
}

// An unknown id fails listing, builds and artifact calls with one message. The four non-SourceJar
// cores refuse the generic artifact, and vanilla's build list is an empty success.
TEST_F(Registry, UnknownCoresAndMissingOperations) {
  EXPECT_EQ(ListVersions(*cat, ctx, "bukkit", false).error().message, "未知核心类型: bukkit");
  EXPECT_EQ(ListBuilds(*cat, ctx, "bukkit", "1.21").error().message, "未知核心类型: bukkit");
  EXPECT_EQ(GenericArtifact(*cat, ctx, "bukkit", "1.21", "").error().message, "未知核心类型: bukkit");
  for (const char* core : {"vanilla", "fabric", "forge", "neoforge"})
    EXPECT_EQ(GenericArtifact(*cat, ctx, core, "1.21.1", "").error().message,
              std::string("核心 ") + core + " 不走通用下载流程");
  auto vanillaBuilds = ListBuilds(*cat, ctx, "vanilla", "1.21.4");
  ASSERT_TRUE(vanillaBuilds.ok());
  EXPECT_TRUE(vanillaBuilds->empty());
  // None of these results needed a request; each one is decided from the registry alone.
  EXPECT_EQ(upstream().requests(), Strings{});
}

// snapshots is passed to ListVersions. ids is the expected full list, and latest holds the ids
// expected to be flagged latest.
TEST_F(Registry, VersionListsOfEveryCore) {
  const struct {
    const char* core;
    bool snapshots;
    Strings ids;
    Strings latest;
  } cases[] = {
      {"vanilla", false, {}, {"26.2"}},  // whole list: see manifest_test
      {"vanilla", true, {}, {"26.3-snapshot-9", "26.2"}},
      // The recorded list holds 1.21.9, 1.21.9-rc1, 1.21.8 and 1.21.7, none of
      // which the trimmed manifest lists.
      {"paper", false, {}, {}},
      {"purpur", true, {"26.2", "26.1.2", "1.21.4", "1.21.1", "1.20.4", "1.16.5", "1.12.2"}, {"26.2"}},
      {"leaves", false, {"1.21.5", "1.21.4", "1.20.6", "1.20.1"}, {}},
      {"folia", false, {"1.21.11", "1.20.6"}, {}},
      {"fabric", false, {"1.20.1", "1.19.4"}, {}},
      {"neoforge", true, kNeoVersions, {"26.2"}},
      {"forge", false, {"1.21.1", "1.20.1", "1.19.4", "1.12.2"}, {}},
      {"mohist", false, {"1.20.2", "1.20.1", "1.16.5", "1.12.2"}, {}},
      {"banner", false, {"1.21.1", "1.20.1"}, {}},
      // Proxies: their own versions exactly as the service lists them.
      {"velocity", false, {"3.4.0-SNAPSHOT", "3.3.0-SNAPSHOT", "3.1.1", "1.1.9"}, {}},
      {"waterfall", false, {"1.21", "1.20", "1.19"}, {}},
  };
  for (const auto& c : cases) {
    auto list = ListVersions(*cat, ctx, c.core, c.snapshots);
    // This ASSERT ends the whole test at the first core whose listing fails, and prints that
    // core's error.
    ASSERT_TRUE(list.ok()) << c.core << ": " << list.error().message;
    EXPECT_EQ(latestOf(*list), c.latest) << c.core;
    // Vanilla skips the id and type checks; only its latest flags are compared above.
    if (std::string(c.core) == "vanilla") continue;
    EXPECT_EQ(idsOf(*list), c.ids) << c.core;
    for (const auto& v : *list) {
      // Every version of the other cores is typed "release", even with snapshots requested for
      // purpur and neoforge.
      EXPECT_EQ(v.type, "release") << c.core << " " << v.id;
    }
  }

  // After the versions document is swapped for another recording, paper lists 1.21.5 alone. So its
  // list holds only versions the trimmed manifest also has.
  upstream().alias("/paperApi/v3/projects/paper/versions",
                   testing_support::recordedUpstream() + "/papermc/variants/v3-projects-paper-versions.2025-06.json");
  auto paper = ListVersions(*cat, ctx, "paper", false);
  ASSERT_TRUE(paper.ok());
  EXPECT_EQ(idsOf(*paper), Strings{"1.21.5"});
}

// Each row is the build list in describe form, newest first.
TEST_F(Registry, BuildListsOfEveryCore) {
  const struct {
    const char *core, *mc;
    Strings builds;
  } cases[] = {
      // Sent oldest first; the newest is recommended whatever its channel.
      {"paper", "1.21.8", {"60/STABLE/R", "59/STABLE", "58/STABLE"}},
      {"paper", "1.21.9", {"50/ALPHA/R", "49/ALPHA"}},
      {"folia", "1.21.8", {"6/BETA/R"}},
      {"velocity", "3.4.0-SNAPSHOT", {"558/STABLE/R", "557/STABLE"}},
      {"waterfall", "1.21", {"596/STABLE/R"}},
      // The API's latest is recommended wherever it stands.
      {"purpur", "1.21.4", {"2386/", "2385//R", "2384/", "2383/"}},
      {"leaves", "1.21.4", {"482/experimental/R", "481/default", "480/default"}},
      // Dates in the date-time's own offset (901 is 2024-05-01 in UTC); a leap day.
      {"mohist", "1.20.1", {"915/2024-05-01/R", "901/2024-04-30", "880/2024-02-29"}},
      {"banner", "1.20.1", {"12/2024-05-01/R", "7/2024-01-01"}},
      {"fabric", "1.19.3", {"0.14.12//R", "0.14.11/"}},
      {"forge", "1.20.1", {"47.4.23/", "47.4.10//R", "47.4.0/"}},
      {"neoforge", "1.21.1", {"21.1.226//R", "21.1.225/", "21.1.224/"}},
      // The newest is a beta: nothing recommended.
      {"neoforge", "1.21.2", {"21.2.1-beta/", "21.2.0-beta/"}},
  };
  for (const auto& c : cases) {
    auto builds = ListBuilds(*cat, ctx, c.core, c.mc);
    ASSERT_TRUE(builds.ok()) << c.core << " " << c.mc << ": " << builds.error().message;
    EXPECT_EQ(describe(*builds), c.builds) << c.core << " " << c.mc;
  }
}

// Covers every SourceJar core under all three source settings. Empty urls or a null sha256 in a
// row means that field is not compared.
TEST_F(Registry, ArtifactsOfTheReadyJarCores) {
  const std::string purpur = base("purpurApi") + "/v2/purpur/1.21.4";
  const struct {
    const char *core, *mc, *build;
    Strings urls;
    const char *sha256, *md5, *fileName;
    int64_t minSize;
  } cases[] = {
      {"paper",
       "1.21.8",
       "",
       {"https://fill-data.papermc.io/v1/objects/8de7c52c3b02403503d16fac58003f1efef7dd7a0256786843927fa92ee57f1e/"
        "paper-1.21.8-60.jar"},
       "8de7c52c3b02403503d16fac58003f1efef7dd7a0256786843927fa92ee57f1e",
       "",
       "paper-1.21.8-60.jar",
       262144},
      {"paper",
       "1.21.9",
       "49",
       {"https://fill-data.papermc.io/v1/objects/4cac1132df2c0998cdcd150a7b201acfea55ebe60b3325d388597934aa2bb1c7/"
        "paper-1.21.9-49.jar"},
       "4cac1132df2c0998cdcd150a7b201acfea55ebe60b3325d388597934aa2bb1c7",
       "",
       "paper-1.21.9-49.jar",
       262144},
      // An outside file name is reduced to its base name.
      {"paper", "1.21.7", "32", {}, nullptr, "", "paper.jar", 262144},
      {"folia", "1.21.8", "latest", {}, nullptr, "", "folia-1.21.8-6.jar", 262144},
      {"velocity", "3.4.0-SNAPSHOT", "", {}, nullptr, "", "velocity-3.4.0-SNAPSHOT-558.jar", 262144},
      {"waterfall", "1.21", "596", {}, nullptr, "", "waterfall-1.21-596.jar", 262144},
      {"purpur",
       "1.21.4",
       "",
       {purpur + "/2385/download"},
       "",
       "8b423a20971c4f11ac239aa3a3a6d4c7",
       "purpur-1.21.4-2385.jar",
       1048576},
      {"leaves",
       "1.21.4",
       "",
       {base("leavesApi") + "/v2/projects/leaves/versions/1.21.4/builds/482/downloads/leaves-1.21.4-482.jar"},
       "1fec4f79d6cd792493707e59f89c333876c71d73917e652136dd4cad2dbe9ad8",
       "",
       "leaves-1.21.4-482.jar",
       1048576},
      {"leaves", "1.21.4", "481", {}, nullptr, "", "leaves-1.21.4.jar", 1048576},
      {"mohist",
       "1.20.1",
       "",
       {base("mohistApi") + "/project/mohist/1.20.1/builds/915/download"},
       "55552042148a9a76e9880c2a11c1b4c2d58e461b8552c23a89230c96b3c5b2bc",
       "",
       "mohist-1.20.1-915.jar",
       1048576},
      {"banner",
       "1.20.1",
       "12",
       {base("mohistApi") + "/project/banner/1.20.1/builds/12/download"},
       "3413ed2c654ef18059891f996fbbca63855bba99173f532f7f13681a1dfc6788",
       "",
       "banner-1.20.1-12.jar",
       1048576},
  };
  // None of these sources has a mirror: the setting changes nothing.
  for (const char* source : {"auto", "mirror", "official"}) {
    // The same rows run under each setting and must give identical results.
    useSource(source);
    for (const auto& c : cases) {
      auto a = GenericArtifact(*cat, ctx, c.core, c.mc, c.build);
      ASSERT_TRUE(a.ok()) << c.core << " " << c.build << ": " << a.error().message;
      // When a row gives no URL, the size check below still demands exactly one.
      if (!c.urls.empty()) {
        EXPECT_EQ(a->urls, c.urls) << c.core;
      }
      EXPECT_EQ(a->urls.size(), 1u) << c.core;
      if (c.sha256) {
        EXPECT_EQ(a->sha256, c.sha256) << c.core;
      }
      // Only purpur supplies an md5; the other rows expect an empty one.
      EXPECT_EQ(a->md5, c.md5) << c.core;
      // None of these cores supplies a SHA-1.
      EXPECT_EQ(a->sha1, "") << c.core;
      EXPECT_EQ(a->fileName, c.fileName) << c.core;
      // minSize is 262144 for paper, folia, velocity and waterfall, and 1048576 for purpur,
      // leaves, mohist and banner.
      EXPECT_EQ(a->minSize, c.minSize) << c.core;
    }
  }
}

// "latest" for paper makes a single request to the builds/latest endpoint, with no request for the
// version or build list.
TEST_F(Registry, NewestPaperBuildIsAskedForDirectly) {
  ASSERT_TRUE(GenericArtifact(*cat, ctx, "paper", "1.21.8", "latest").ok());
  EXPECT_EQ(upstream().requests(), Strings{"/paperApi/v3/projects/paper/versions/1.21.8/builds/latest"});
}

// down is an upstream prefix to fail, or empty for none. op picks between listing versions,
// listing builds and fetching the artifact.
TEST_F(Registry, SourceFailuresAndUnknownBuilds) {
  const struct {
    const char *down, *core, *op, *mc, *build, *want;
  } cases[] = {
      {"/paperApi", "paper", "versions", "", "", "获取 paper 版本列表失败: "},
      {"/paperApi", "velocity", "builds", "3.4.0-SNAPSHOT", "", "获取 velocity 构建列表失败: "},
      {"/paperApi", "paper", "artifact", "1.21.8", "", "获取 paper 最新构建失败: "},
      {"/purpurApi", "purpur", "versions", "", "", "获取 Purpur 版本列表失败: "},
      {"/purpurApi", "purpur", "builds", "1.21.4", "", "获取 Purpur 构建列表失败: "},
      {"/purpurApi", "purpur", "artifact", "1.21.4", "", "获取 Purpur 最新构建失败: "},
      {"/leavesApi", "leaves", "builds", "1.21.4", "", "获取 Leaves 构建列表失败: "},
      {"/mohistApi", "banner", "versions", "", "", "获取 banner 版本列表失败: "},
      {"/fabricMeta", "fabric", "builds", "1.18", "", "获取 Fabric Loader 列表失败: "},  // no such file
      {"", "paper", "artifact", "1.21.8", "61", "未找到 paper 构建 #61"},
      {"", "paper", "artifact", "1.21.9", "50", "paper 构建 #50 缺少服务端下载信息"},
      {"", "paper", "artifact", "1.21.7", "31", "paper 构建 #31 缺少服务端下载信息"},  // file name ".."
      {"", "purpur", "artifact", "1.21.4", "2384", "获取 Purpur 构建信息失败: "},
      {"", "leaves", "builds", "1.20.6", "", "MC 1.20.6 暂无 Leaves 构建"},
      {"", "leaves", "artifact", "1.21.4", "479", "未找到 Leaves 构建 #479"},
      {"", "mohist", "builds", "1.12.2", "", "MC 1.12.2 暂无 mohist 构建"},
      {"", "mohist", "builds", "1.16.5", "", "获取 mohist 构建列表失败: "},  // malformed build_date
      // Days that do not exist fail the document like malformed dates.
      {"", "mohist", "builds", "1.7.10", "", "获取 mohist 构建列表失败: 数据格式错误: build_date 2024-02-30T08:30:00Z"},
      {"", "mohist", "builds", "1.18.2", "", "获取 mohist 构建列表失败: 数据格式错误: build_date 2023-02-29T08:30:00Z"},
      {"", "mohist", "builds", "1.19.2", "",
       "获取 mohist 构建列表失败: 数据格式错误: build_date 2024-04-31T08:30:00+08:00"},
      {"", "mohist", "artifact", "1.20.1", "1", "未找到 mohist 构建 #1"},
      // Values that would become part of an address are refused unused.
      {"", "paper", "builds", "../../v2", "", "未知的 Minecraft 版本: ../../v2"},
      {"", "purpur", "artifact", "1.21.4", "../1", "未找到 Purpur 构建 #../1"},
      {"", "leaves", "artifact", "1.21.4", "..", "未找到 Leaves 构建 #.."},
  };
  for (const auto& c : cases) {
    // reset runs before each case because setDown prefixes otherwise stay in force, as
    // ForgeFallbacks relies on.
    upstream().reset();
    if (*c.down) upstream().setDown(c.down);
    std::string got;
    const std::string op = c.op;
    if (op == "versions") {
      auto r = ListVersions(*cat, ctx, c.core, false);
      // Each branch folds success into "ok", so every op is compared as one string.
      got = r ? "ok" : r.error().message;
    } else if (op == "builds") {
      auto r = ListBuilds(*cat, ctx, c.core, c.mc);
      got = r ? "ok" : r.error().message;
    } else {
      auto r = GenericArtifact(*cat, ctx, c.core, c.mc, c.build);
      got = r ? "ok" : r.error().message;
    }
    const std::string want = c.want;
    // A wanted message ending in ": " is only a prefix, because the cause appended after it comes
    // from the failed fetch or parse.
    if (want.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(want)) << c.core << " " << op << ": " << got;
    } else {
      EXPECT_EQ(got, want) << c.core << " " << op;
    }
    // Cases whose value holds "../" or ends in "#.." must be refused with no request recorded.
    if (want.find("../") != std::string::npos || want.ends_with("#..")) {
      EXPECT_EQ(upstream().requests(), Strings{}) << want;
    }
  }
}

class ModLoaders : public testing_support::CatalogueTest {};

// The installer version comes from one meta request. The server jar URLs follow the source order,
// with mirror paths gaining "/fabric-meta".
TEST_F(ModLoaders, FabricBySourceSetting) {
  const std::string path = "/v2/versions/loader/1.20.1/0.14.12/0.11.1/server/jar";
  const struct {
    const char* source;
    Strings urls;
  } cases[] = {
      {"auto", {base("bmclapi") + "/fabric-meta" + path, base("fabricMeta") + path}},
      {"mirror", {base("bmclapi") + "/fabric-meta" + path}},
      {"official", {base("fabricMeta") + path}},
  };
  for (const auto& c : cases) {
    useSource(c.source);
    // reset clears the hit counts checked just below.
    upstream().reset();
    auto installer = FabricInstallerVersion(*cat, ctx);
    ASSERT_TRUE(installer.ok()) << installer.error().message;
    EXPECT_EQ(*installer, "0.11.1");
    const bool official = std::string(c.source) == "official";
    // auto and mirror ask bmclapi once and stop at its answer; only official asks fabricMeta.
    EXPECT_EQ(upstream().hits("/fabricMeta"), official ? 1 : 0) << c.source;
    EXPECT_EQ(upstream().hits("/bmclapi"), official ? 0 : 1) << c.source;

    // The call takes the catalogue but no ctx, and its URLs are built from the MC, loader and
    // installer versions.
    auto a = FabricServerArtifact(*cat, "1.20.1", "0.14.12", *installer);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->urls, c.urls) << c.source;
    EXPECT_EQ(a->fileName, "fabric-server-mc.1.20.1-loader.0.14.12-launcher.0.11.1.jar");
    // minSize is 40960 for the server launcher jar.
    EXPECT_EQ(a->minSize, 40960);
    // The concatenation is empty only if all three hashes are empty.
    EXPECT_EQ(a->sha1 + a->sha256 + a->md5, "");
  }
  // A loader id holding a slash is refused as an unknown build.
  EXPECT_EQ(FabricServerArtifact(*cat, "1.20.1", "0.14.12/../x", "0.11.1").error().message,
            "未找到 Fabric 构建 #0.14.12/../x");
}

// fabricLoaderInfos takes pairs of version and stable flag, and keeps their order.
TEST_F(ModLoaders, FabricEdgeCases) {
  // Only the first stable loader is recommended, wherever it stands.
  EXPECT_EQ(describe(fabricLoaderInfos({{"0.16.0", false}, {"0.15.1", false}, {"0.15.0", true}, {"0.14.0", true}})),
            (Strings{"0.16.0/", "0.15.1/", "0.15.0//R", "0.14.0/"}));
  // An empty recorded list, served as the mirror's loader list for 1.20.1, makes FabricLoaders
  // report no support for that version.
  upstream().alias("/bmclapi/fabric-meta/v2/versions/loader/1.20.1",
                   testing_support::recordedUpstream() + "/modrinth/v2/project/NNAgCjsB/version.neoforge-empty.json");
  EXPECT_EQ(FabricLoaders(*cat, ctx, "1.20.1").error().message, "MC 1.20.1 暂无 Fabric 支持");
}

// With only the official source set, versions and builds come from the official services and
// bmclapi gets no hit.
TEST_F(ModLoaders, ForgeOfficialNeverAsksTheMirror) {
  useSource("official");
  auto versions = ListVersions(*cat, ctx, "forge", false);
  ASSERT_TRUE(versions.ok()) << versions.error().message;
  EXPECT_EQ(idsOf(*versions), kForgePromoVersions);
  auto builds = ListBuilds(*cat, ctx, "forge", "1.20.1");
  ASSERT_TRUE(builds.ok()) << builds.error().message;
  // From the maven metadata, newest first by number, not by document order.
  EXPECT_EQ(describe(*builds), (Strings{"47.4.23/", "47.4.10//R", "47.4.9/"}));
  EXPECT_EQ(upstream().hits("/bmclapi"), 0);

  // With the maven down, the official-only setting reports the fetch failure, and the message must
  // not carry the 已配置仅官方源 text.
  upstream().setDown("/forgeMaven");
  auto down = ListBuilds(*cat, ctx, "forge", "1.20.1");
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(down.error().message.starts_with("获取 Forge 构建列表失败: ")) << down.error().message;
  EXPECT_EQ(down.error().message.find("已配置仅官方源"), std::string::npos) << down.error().message;
}

// setDown calls add up: the later version error names both sources because bmclapi is still down
// when forgeFiles goes down.
TEST_F(ModLoaders, ForgeFallbacks) {
  upstream().setDown("/bmclapi");
  auto versions = ListVersions(*cat, ctx, "forge", false);
  ASSERT_TRUE(versions.ok());
  EXPECT_EQ(idsOf(*versions), kForgePromoVersions);
  auto builds = ListBuilds(*cat, ctx, "forge", "1.20.1");
  ASSERT_TRUE(builds.ok());
  // With the mirror down, the newest build comes from the maven list and is not recommended.
  EXPECT_EQ(describe(*builds).front(), "47.4.23/");

  upstream().setDown("/forgeFiles");
  EXPECT_EQ(ListVersions(*cat, ctx, "forge", false).error().message, "无法获取 Forge 支持版本列表（镜像与官方源均失败）");
  upstream().setDown("/forgeMaven");
  EXPECT_TRUE(ListBuilds(*cat, ctx, "forge", "1.20.1").error().message.starts_with("获取 Forge 构建列表失败: "));
}

// Under each setting, the mirror URL is a query on bmclapi and the official one is the maven path.
// The SHA-1 comes from the mirror list or from the maven .sha1 file.
TEST_F(ModLoaders, ForgeInstaller) {
  const std::string maven = base("forgeMaven") + "/net/minecraftforge/forge/";
  const std::string mirror = base("bmclapi") + "/forge/download?mcversion=1.20.1&version=";
  const struct {
    const char *source, *build;
    Strings urls;
    const char* sha1;
  } cases[] = {
      // The mirror's build list has this installer's hash.
      {"auto",
       "47.4.10",
       {mirror + "47.4.10&category=installer&format=jar", maven + "1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar"},
       "d5a06e0521c2a319ea71deab56b65d9b2b058ea4"},
      // It has none for this one: the maven's .sha1 file gives it.
      {"auto",
       "47.4.23",
       {mirror + "47.4.23&category=installer&format=jar", maven + "1.20.1-47.4.23/forge-1.20.1-47.4.23-installer.jar"},
       "a027e8fbf775ee619330b484618d666c9bb36276"},
      {"official",
       "47.4.23",
       {maven + "1.20.1-47.4.23/forge-1.20.1-47.4.23-installer.jar"},
       "a027e8fbf775ee619330b484618d666c9bb36276"},
      // The mirror publishes no .sha1 for it: size check only.
      {"mirror", "47.4.23", {mirror + "47.4.23&category=installer&format=jar"}, ""},
  };
  for (const auto& c : cases) {
    useSource(c.source);
    upstream().reset();
    auto a = ForgeInstallerArtifact(*cat, ctx, "1.20.1", c.build);
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->urls, c.urls) << c.source << " " << c.build;
    EXPECT_EQ(a->sha1, c.sha1) << c.source << " " << c.build;
    EXPECT_EQ(a->fileName, std::string("forge-1.20.1-") + c.build + "-installer.jar");
    // minSize is 524288 for a Forge installer.
    EXPECT_EQ(a->minSize, 524288);
    // Under official, the mirror must not be asked, not even for a hash.
    if (std::string(c.source) == "official") {
      EXPECT_EQ(upstream().hits("/bmclapi"), 0);
    }
  }
  // A build holding '&' is refused instead of being put into the mirror query.
  EXPECT_EQ(ForgeInstallerArtifact(*cat, ctx, "1.20.1", "47.4.10&x=1").error().message, "未找到 Forge 构建 #47.4.10&x=1");
}

// Builds for each MC version come straight from the maven metadata under the official setting.
// Each row checks the first few entries and the total count.
TEST_F(ModLoaders, NeoForgeFromTheRealMavenMetadata) {
  useSource("official");
  const struct {
    const char* mc;
    Strings first;
    size_t count;
  } cases[] = {
      // Document order lists 21.1.226 before 21.1.225; the newest is still 226.
      {"1.21.1", {"21.1.226//R", "21.1.225/", "21.1.224/", "21.1.223/"}, 10},
      // 26.1 is 26.1.0: the 26.1.1 and 26.1.2 builds are not offered for it.
      {"26.1", {"26.1.0.19-beta//R", "26.1.0.18-beta/"}, 24},
      {"26.1.2", {"26.1.2.7-beta//R", "26.1.2.6-beta/"}, 8},
      {"1.20.2", {"20.2.93//R", "20.2.92/", "20.2.91/", "20.2.14-beta/"}, 6},
  };
  for (const auto& c : cases) {
    auto list = NeoBuilds(*cat, ctx, c.mc);
    ASSERT_TRUE(list.ok()) << c.mc << ": " << list.error().message;
    const Strings got = describe(list->builds);
    // Only the leading entries are compared, and min keeps the slice in range when fewer builds
    // came back.
    EXPECT_EQ(Strings(got.begin(), got.begin() + std::min(got.size(), c.first.size())), c.first) << c.mc;
    EXPECT_EQ(got.size(), c.count) << c.mc;
    for (const auto& b : list->builds) {
      // For "26.1", every build id must start with "26.1.0.".
      if (std::string(c.mc) == "26.1") {
        EXPECT_TRUE(b.id.starts_with("26.1.0.")) << b.id;
      }
    }
    // A maven-sourced list carries no installer paths.
    EXPECT_TRUE(list->installerPaths.empty());
  }
  // None of these lookups reached bmclapi.
  EXPECT_EQ(upstream().hits("/bmclapi"), 0);
  // An MC version with no maven builds fails with this message.
  EXPECT_EQ(NeoBuilds(*cat, ctx, "1.20.1").error().message, "获取 NeoForge 构建列表失败: 该版本暂无 NeoForge 构建");

  // Under "auto" a version without a mirror list falls back to the maven too.
  useSource("auto");
  auto fallback = NeoBuilds(*cat, ctx, "1.21.4");
  ASSERT_TRUE(fallback.ok());
  // The maven fallback still marks its newest build as recommended.
  EXPECT_EQ(describe(fallback->builds).front(), "21.4.157//R");
}

// The mirror's installer path comes from the build list and is used only when plain. The standard
// maven layout gives the fallback or sole URL.
TEST_F(ModLoaders, NeoForgeInstaller) {
  auto list = NeoBuilds(*cat, ctx, "1.21.1");
  ASSERT_TRUE(list.ok());
  // at() ends the test with an exception if the list has no path for 21.1.226.
  const std::string path226 = list->installerPaths.at("21.1.226");
  EXPECT_EQ(path226, "/maven/net/neoforged/neoforge/21.1.226/neoforge-21.1.226-installer.jar");

  const std::string official = base("neoforgeMaven") + "/releases/net/neoforged/neoforge/";
  const std::string mirror = base("bmclapi") + "/maven/net/neoforged/neoforge/";
  const struct {
    const char *source, *build, *path;
    Strings urls;
    const char* sha1;
  } cases[] = {
      {"auto",
       "21.1.226",
       path226.c_str(),
       {base("bmclapi") + path226, official + "21.1.226/neoforge-21.1.226-installer.jar"},
       "b83953f4eb70677d54193b48458cf24270231d59"},
      // Not in the mirror's table: the standard maven path on the mirror side.
      {"auto",
       "21.1.225",
       "",
       {mirror + "21.1.225/neoforge-21.1.225-installer.jar", official + "21.1.225/neoforge-21.1.225-installer.jar"},
       "7f8837f52a0201cb4fc004f91cf083cd1d0ec93b"},
      // A path that is not plain is not used.
      {"mirror", "21.1.225", "/maven/../../etc/x.jar", {mirror + "21.1.225/neoforge-21.1.225-installer.jar"}, ""},
      {"official",
       "21.1.225",
       "",
       {official + "21.1.225/neoforge-21.1.225-installer.jar"},
       "7f8837f52a0201cb4fc004f91cf083cd1d0ec93b"},
  };
  for (const auto& c : cases) {
    useSource(c.source);
    // The path argument is either the one NeoBuilds gave or empty. When empty, the mirror URL is
    // built from the standard maven layout.
    auto a = NeoInstallerArtifact(*cat, ctx, c.build, c.path);
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->urls, c.urls) << c.source << " " << c.build;
    // Under mirror no SHA-1 is found, while auto and official each get one.
    EXPECT_EQ(a->sha1, c.sha1) << c.source << " " << c.build;
    EXPECT_EQ(a->fileName, std::string("neoforge-") + c.build + "-installer.jar");
    // minSize is 524288, as for Forge installers.
    EXPECT_EQ(a->minSize, 524288);
  }
  // A build id holding "../" is refused as an unknown build.
  EXPECT_EQ(NeoInstallerArtifact(*cat, ctx, "../21.1.225", "").error().message, "未找到 NeoForge 构建 #../21.1.225");
}
