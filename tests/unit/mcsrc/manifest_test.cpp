// The Mojang version manifest on real recorded data: the vanilla list, the
// 1.12.2 floor, the Java rule, version metadata, and the cache with its
// disk copy.
#include "mcsrc/manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/path.h"
#include "fixtures/catalogue_fixture.h"
#include "mcsrc/vanilla.h"

using namespace mcsrc;
using testing_support::upstream;
using testing_support::readRecorded;
using testing_support::recordedUpstream;
using Strings = std::vector<std::string>;

namespace {

// On a parse failure EXPECT_TRUE records it without stopping the test, and an empty Manifest is
// returned.
Manifest recordedManifest(const char* rel = "mojang/mc/game/version_manifest_v2.json") {
  auto m = parseManifest(readRecorded(rel));
  EXPECT_TRUE(m.ok());
  return m.ok() ? *m : Manifest{};
}

Strings ids(const std::vector<MCVersion>& list) {
  Strings out;
  for (const auto& v : list) out.push_back(v.id);
  return out;
}

}  // namespace

// The newest snapshot sits at position 0 of the 41 entries. newerOrEqual follows release time, not
// version numbers, and an unknown id on either side gives false.
TEST(Manifest, ParsesTheRecordedDocument) {
  const Manifest m = recordedManifest();
  EXPECT_EQ(m.latestRelease, "26.2");
  EXPECT_EQ(m.latestSnapshot, "26.3-snapshot-9");
  EXPECT_EQ(m.versions.size(), 41u);
  EXPECT_EQ(m.position("26.3-snapshot-9"), 0u);
  // Release-time order: the 26.1.2 patch came out after the first 26.2 snapshot.
  EXPECT_TRUE(m.newerOrEqual("26.1.2", "26.2-snapshot-1"));
  EXPECT_FALSE(m.newerOrEqual("1.21", "not-a-version"));
  EXPECT_FALSE(m.newerOrEqual("not-a-version", "1.21"));
}

TEST(Manifest, RefusesBrokenDocuments) {
  // Every text fails with the same message, from empty or truncated input and a non-object root to
  // wrong versions shapes and a document with a string latest.
  for (const char* text : {"", "{", "[]", R"({"versions":[]})", R"({"versions":{}})", R"({"versions":[{"id":5}]})",
                           R"({"latest":"26.2","versions":[{"id":"1.21"}]})"}) {
    auto m = parseManifest(text);
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error().message, "清单解析失败");
  }
}

TEST(VanillaList, ReleasesDownToTheFloor) {
  const Manifest m = recordedManifest();
  // Releases only, newest first down to 1.12.2, with only the newest release flagged latest.
  const auto releases = vanillaVersions(m, false);
  EXPECT_EQ(ids(releases), (Strings{"26.2",   "26.1.2", "26.1.1", "26.1",   "1.21.11", "1.21.10", "1.21.5", "1.21.4",
                                    "1.21.1", "1.21",   "1.20.6", "1.20.5", "1.20.4",  "1.20.2",  "1.20.1", "1.19.4",
                                    "1.18.2", "1.18",   "1.17.1", "1.17",   "1.16.5",  "1.13.2",  "1.12.2"}));
  EXPECT_EQ(releases.front(), (MCVersion{"26.2", "release", true}));
  EXPECT_EQ(std::count_if(releases.begin(), releases.end(), [](const MCVersion& v) { return v.latest; }), 1);

  // With snapshots the newest snapshot is flagged and the list still ends at 1.12.2; rc and pre
  // ids are typed snapshot too.
  const auto all = vanillaVersions(m, true);
  EXPECT_EQ(all.front(), (MCVersion{"26.3-snapshot-9", "snapshot", true}));
  EXPECT_EQ(all.back().id, "1.12.2");
  Strings snapshots;
  for (const auto& v : all)
    if (v.type == "snapshot") snapshots.push_back(v.id);
  EXPECT_EQ(snapshots, (Strings{"26.3-snapshot-9", "26.3-snapshot-1", "26.2-rc-2", "26.2-pre-1", "26.2-snapshot-1",
                                "26.1-rc-1", "26.1-snapshot-1", "1.21-rc1", "24w14a"}));
}

TEST(VanillaList, OrderAndFloor) {
  const Manifest m = recordedManifest();
  EXPECT_EQ(orderAndFloor(m, {"1.20.4", "1.21", "1.21", "1.21.99-unknown"}), (Strings{"1.21", "1.20.4"}));
  EXPECT_EQ(orderAndFloor(m, {"1.12.1", "1.7.10", "1.12.2", "b1.8.1", "26.2-rc-2", "26.2"}),
            (Strings{"26.2", "26.2-rc-2", "1.12.2"}));
}

TEST(JavaRule, StaticMajorByManifestPosition) {
  const Manifest now = recordedManifest();
  const Manifest before26 = recordedManifest("mojang/variants/version_manifest_v2.2025-03-05.json");
  const struct {
    const Manifest& m;
    const char* mc;
    int want;
  } cases[] = {
      {now, "26.2", 25},        {now, "26.1", 25},        {now, "1.21.11", 21}, {now, "1.20.5", 21},
      {now, "1.20.4", 17},      {now, "1.18", 17},        {now, "1.17.1", 16},  {now, "1.16.5", 8},
      {now, "unknown-id", 8},   {before26, "1.21.4", 21},  // the 26.1 threshold is not listed yet
      {before26, "1.17.1", 16},
  };
  for (const auto& c : cases) EXPECT_EQ(staticJavaFor(c.m, c.mc), c.want) << c.mc;
}

// A document without javaVersion gives javaMajor 0 yet still has a server URL; the newer one gives
// 25 and a 40-character SHA-1.
TEST(VersionDoc, ReadsJavaAndServer) {
  auto doc = parseVersionDoc(
      Json::parse(readRecorded("mojang/v1/packages/c75d82e7fa6eca5a043dab0c6cf77cb8317644f4/26.2.json")));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->javaMajor, 25);
  EXPECT_TRUE(doc->serverURL.ends_with("/server.jar"));
  EXPECT_EQ(doc->serverSHA1.size(), 40u);

  auto old = parseVersionDoc(Json::parse(readRecorded("mojang/variants/1.12.2.2021-04-13-no-javaVersion.json")));
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old->javaMajor, 0);
  EXPECT_FALSE(old->serverURL.empty());
}

class VersionMetaTest : public testing_support::CatalogueTest {};

// GetVersionMeta goes through the catalogue, so the default source decides which server prefix
// answers.
TEST_F(VersionMetaTest, FromTheVersionJSON) {
  auto meta = GetVersionMeta(*cat, ctx, "1.21.4");
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(meta->javaMajor, 21);
  EXPECT_EQ(meta->serverURL, base("mojangData") + "/v1/objects/4707d00eb834b446575d89a61a11b5d548d8c001/server.jar");
  EXPECT_EQ(meta->serverSHA1, "4707d00eb834b446575d89a61a11b5d548d8c001");
  // Mirror first under "auto": the version JSON came from the mirror.
  EXPECT_EQ(upstream().hits("/bmclapi/v1/packages/7a6a540b8b43659d4959beec59b8b1e79fec81c6/1.21.4.json"), 1);
}

// Under the official source the version-less document is served at the official path; its
// javaMajor of 0 gives way to the static rule, 8 for 1.12.2.
TEST_F(VersionMetaTest, WithoutJavaVersionUsesTheStaticRule) {
  upstream().alias("/mojangMeta/v1/packages/832d95b9f40699d4961394dcf6cf549e65f15dc5/1.12.2.json",
                   recordedUpstream() + "/mojang/variants/1.12.2.2021-04-13-no-javaVersion.json");
  useSource("official");
  auto meta = GetVersionMeta(*cat, ctx, "1.12.2");
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(meta->javaMajor, 8);
}

// An id absent from the manifest, a beta id with no server, and a listed version whose JSON
// neither side serves each give a distinct message.
TEST_F(VersionMetaTest, Failures) {
  auto unknown = GetVersionMeta(*cat, ctx, "1.99");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "未知的 Minecraft 版本: 1.99");

  auto beta = GetVersionMeta(*cat, ctx, "b1.8.1");
  ASSERT_FALSE(beta.ok());
  EXPECT_EQ(beta.error().message, "版本 b1.8.1 没有官方服务端");

  // Trimmed out of the recording: no such file on either side.
  auto missing = GetVersionMeta(*cat, ctx, "1.18");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.starts_with("获取版本 1.18 元数据失败: ")) << missing.error().message;
}

// The clock is read through `now`, so tests move time by hand; the fetch asks the catalogue's URL
// pair, and fetches() sums hits on both prefixes since either may answer.
class ManifestCacheTest : public testing_support::CatalogueTest {
 protected:
  ManifestCache::Clock::time_point now = ManifestCache::Clock::now();
  const std::string manifestPath = "/mc/game/version_manifest_v2.json";
  ManifestCache cache{[this](const Context& c) { return downloader.FetchBytes(c, cat->URLPair(base("mojangMeta") + manifestPath)); },
                      box.file("cache/version_manifest_v2.json"), [this] { return now; }};
  int fetches() const {
    return upstream().hits("/bmclapi" + manifestPath) + upstream().hits("/mojangMeta" + manifestPath);
  }
};

// Two gets make one fetch and save a copy that parses to 41 versions. At 599 s the cache still
// answers; at 600 s it fetches again.
TEST_F(ManifestCacheTest, FetchedOncePerTenMinutesAndSavedToDisk) {
  ASSERT_TRUE(cache.get(ctx).ok());
  ASSERT_TRUE(cache.get(ctx).ok());
  EXPECT_EQ(fetches(), 1);
  auto saved = parseManifest(box.read("cache/version_manifest_v2.json"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->versions.size(), 41u);

  now += std::chrono::seconds(599);
  ASSERT_TRUE(cache.get(ctx).ok());
  EXPECT_EQ(fetches(), 1);
  now += std::chrono::seconds(1);
  ASSERT_TRUE(cache.get(ctx).ok());
  EXPECT_EQ(fetches(), 2);
}

// With both prefixes down and no disk copy the get fails; once a copy is written, the next get
// returns it, so the failure was not remembered.
TEST_F(ManifestCacheTest, NetworkDownUsesTheDiskCopyElseFails) {
  upstream().setDown("/bmclapi");
  upstream().setDown("/mojangMeta");
  auto none = cache.get(ctx);
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(none.error().message.starts_with("获取 Minecraft 版本清单失败: ")) << none.error().message;

  // The failure was not kept: with a copy on disk the next call succeeds.
  box.write("cache/version_manifest_v2.json", readRecorded("mojang/variants/version_manifest_v2.2025-03-05.json"));
  auto fromDisk = cache.get(ctx);
  ASSERT_TRUE(fromDisk.ok()) << fromDisk.error().message;
  EXPECT_EQ((*fromDisk)->latestRelease, "1.21.4");
}

// An error page on both prefixes fails to parse, the message joins both errors, and nothing is
// saved to disk.
TEST_F(ManifestCacheTest, BrokenAnswerFallsBackToo) {
  box.write("error-page.html", "<html><body>502 Bad Gateway</body></html>");
  upstream().alias("/bmclapi" + manifestPath, box.file("error-page.html"));
  upstream().alias("/mojangMeta" + manifestPath, box.file("error-page.html"));
  auto broken = cache.get(ctx);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "获取 Minecraft 版本清单失败: 清单解析失败");
  EXPECT_FALSE(std::ifstream(box.file("cache/version_manifest_v2.json")).good());
}
